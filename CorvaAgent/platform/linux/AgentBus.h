#pragma once

#include <QObject>
#include <QString>

namespace corva {

// The running agent's name on the session bus, through which a second start asks it to show
// itself instead of running beside it.
class AgentBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "tech.veldmark.corvane.agent.Agent")
  public:
    static constexpr char kService[] = "tech.veldmark.corvane.agent";
    static constexpr char kPath[] = "/tech/veldmark/corvane/agent";
    static constexpr char kInterface[] = "tech.veldmark.corvane.agent.Agent";

    explicit AgentBus(QObject* parent = nullptr);
    ~AgentBus() override;

    // Takes the name and exports Activate; false when there is no session bus or the name is
    // taken. Needs the QCoreApplication.
    bool serve();

    // Asks the agent that owns the name to show itself; true when it answered in time.
    // Needs the QCoreApplication.
    static bool activateRunning(int timeoutMs = 2000);

  public slots:
    // Returns at once; activated() follows from the event loop, so that a prompt the agent
    // opens then never holds the caller's reply up.
    Q_SCRIPTABLE void Activate();

  signals:
    void activated();

  private:
    bool serving_ = false;
};

}  // namespace corva

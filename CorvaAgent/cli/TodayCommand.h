#pragma once

#include <QCoreApplication>
#include <QDate>
#include <QList>
#include <QString>

namespace corva {

// `corva-agent today [--date YYYY-MM-DD]`: what the local database holds for one day (local
// time), summed per state and per application, with the longest sessions and what is not
// uploaded yet. A session that crosses midnight counts with its part inside the day.
class TodayCommand {
    Q_DECLARE_TR_FUNCTIONS(corva::TodayCommand)

  public:
    struct Total {
        QString key;   // state text, or bundle identifier
        QString name;  // application name (applications only)
        double seconds = 0;
        int sessions = 0;
        int notUploaded = 0;
    };
    struct Session {
        double start = 0;
        double end = 0;
        double seconds = 0;  // inside the day
        QString appName;
        QString title;
        QString state;
        bool uploaded = false;
    };
    struct Report {
        QDate date;
        bool database = false;  // false: no database (yet)
        double seconds = 0;
        int sessions = 0;
        int notUploaded = 0;
        double notUploadedSeconds = 0;
        QList<Total> states;        // every state, in their fixed order
        QList<Total> applications;  // longest first
        QList<Session> longest;     // at most kLongest, longest first
    };
    static constexpr int kLongest = 5;

    static Report collect(const QString& databaseFile, const QDate& date);
    static QString text(const Report& r);
    // A state's text in the language in force.
    static QString stateName(const QString& state);
    // "1 session", "2 sessions".
    static QString sessions(int n);
    // H:MM:SS.
    static QString duration(double seconds);
};

}  // namespace corva

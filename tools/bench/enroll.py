"""Signs in to the development server and enrolls a machine, as the settings would do it.

    /usr/bin/python3 tools/bench/enroll.py URL EMAIL PASSWORD MACHINE_UID MACHINE_NAME

Prints the API key. Loopback only: the benchmarks start their own server on 127.0.0.1.
"""
import json
import sys
import urllib.request

base, email, password, uid, name = sys.argv[1:6]


def post(path, body, headers=None):
    req = urllib.request.Request(base + path, json.dumps(body).encode(),
                                 {"Content-Type": "application/json", **(headers or {})})
    return json.load(urllib.request.urlopen(req, timeout=10))


token = post("/auth/login", {"email": email, "password": password})["token"]
print(post("/v1/enroll-self", {"machine_uid": uid, "machine_name": name},
           {"X-Auth-Token": token})["api_key"])

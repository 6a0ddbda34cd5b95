// A stand-in for the sidecar program, for the sidecar manager's and the
// launcher's tests. At start it writes one JSON line to standard output: its
// process id, arguments, working directory and the AWS_* variables it got. Then
// it behaves as KESTRINE_TEST_SIDECAR_HEALTH says:
//   ok (default)  answers GET /health with 200 {"status":"ok","service":"test"}
//   unhealthy     answers 503 {"status":"starting"}
//   hang          accepts connections and never answers
//   none          never listens
//   exit          exits at once with status 0
// KESTRINE_TEST_SIDECAR_DELAY_MS delays every answer. The port is the value after
// "--port" among the arguments, else KESTRINE_TEST_SIDECAR_PORT. On SIGTERM it
// writes "terminated" and exits with status 0, unless
// KESTRINE_TEST_SIDECAR_IGNORE_TERM is set.

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

std::string jsonString(const char *text)
{
    std::string out = "\"";
    for (const char *p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string env(const char *name, const char *fallback = "")
{
    const char *value = std::getenv(name);
    return value ? value : fallback;
}

void onTerminate(int)
{
    const char text[] = "terminated\n";
    (void)!::write(STDOUT_FILENO, text, sizeof text - 1);
    ::_exit(0);
}

void sleepForever()
{
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char **argv)
{
    if (env("KESTRINE_TEST_SIDECAR_IGNORE_TERM").empty())
        std::signal(SIGTERM, onTerminate);
    else
        std::signal(SIGTERM, SIG_IGN);

    std::string report = "{\"pid\":" + std::to_string(::getpid()) + ",\"argv\":[";
    for (int i = 0; i < argc; ++i)
        report += (i ? "," : "") + jsonString(argv[i]);
    char cwd[4096] = "";
    if (!::getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';
    report += "],\"cwd\":" + jsonString(cwd) + ",\"env\":{";
    bool first = true;
    for (char **e = environ; *e; ++e) {
        if (std::strncmp(*e, "AWS_", 4) != 0)
            continue;
        const char *eq = std::strchr(*e, '=');
        const std::string name(*e, eq ? size_t(eq - *e) : std::strlen(*e));
        report += (first ? "" : ",") + jsonString(name.c_str()) + ":" + jsonString(eq ? eq + 1 : "");
        first = false;
    }
    report += "}}\n";
    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);

    const std::string health = env("KESTRINE_TEST_SIDECAR_HEALTH", "ok");
    if (health == "exit")
        return 0;
    if (health == "none")
        sleepForever();

    std::string port = env("KESTRINE_TEST_SIDECAR_PORT", "0");
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--port") == 0)
            port = argv[i + 1];
    const int delayMs = std::atoi(env("KESTRINE_TEST_SIDECAR_DELAY_MS", "0").c_str());

    httplib::Server server;
    server.Get("/health", [&](const httplib::Request &, httplib::Response &res) {
        if (health == "hang")
            sleepForever();
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        if (health == "ok") {
            res.set_content(R"({"status":"ok","service":"test"})", "application/json");
        } else {
            res.status = 503;
            res.set_content(R"({"status":"starting"})", "application/json");
        }
    });
    if (!server.listen("127.0.0.1", std::atoi(port.c_str()))) {
        std::fputs("cannot listen\n", stdout);
        return 2;
    }
    return 0;
}

// The loopback file server against nginx serving the same file: 4 MiB range
// requests at random offsets, and the server's memory during a GET of the whole
// file. bench/localfileserver.sh prepares the file and nginx and runs this;
// without them it refuses to run.
//   KESTRINE_BENCH_FILE   the file to serve (1 GiB in the script)
//   KESTRINE_BENCH_NGINX  "http://127.0.0.1:<port>/<path>" of nginx serving it (optional)

#include "dataservice/LocalFileServer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// 4 << 20 is 4,194,304 bytes. main demands a file of at least twice this size.
constexpr qint64 rangeBytes = 4 << 20;

struct Target {
    quint16 port = 0;
    std::string path;
};

// Set in main before the benchmarks run and only read afterwards, so the benchmark threads share
// it without a lock.
qint64 g_fileSize = 0;

// Sends one GET and reads the answer to its end; returns the body's size, or -1
// when the status is not the expected one.
qint64 fetch(const Target &target, qint64 first, qint64 last, int expectedStatus,
             std::vector<char> &buffer)
{
    // A new connection is opened for each request, so its setup is part of the measured time.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(target.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    std::string request = "GET " + target.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // A negative first asks for the whole file. Range ends are inclusive: 0 to 4,194,303 is
    // 4,194,304 bytes, hence the -1 in rangeRequests.
    if (first >= 0)
        request += "Range: bytes=" + std::to_string(first) + "-" + std::to_string(last) + "\r\n";
    // The loop below reads until the peer closes. Without this header an HTTP/1.1 server may keep
    // the connection open, and recv would go on waiting.
    request += "Connection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a SIGPIPE
    // that would end the process. A partial send counts as failure too.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        ::close(fd);
        return -1;
    }
    std::string head;
    // -1 means the end of the header has not been seen yet; from then on this is the number of
    // body bytes.
    qint64 body = -1;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        // Both the end of the stream and an error stop the loop. Callers notice a cut-off body by
        // comparing the returned size with the one they expect.
        if (n <= 0)
            break;
        // Body bytes are counted and then overwritten by the next read, so a large answer does not
        // add to the resident size that wholeFile measures.
        if (body >= 0) {
            body += n;
            continue;
        }
        head.append(buffer.data(), size_t(n));
        // Searches everything gathered so far, since the blank line may be split between two
        // reads.
        const size_t end = head.find("\r\n\r\n");
        if (end != std::string::npos) {
            // The read that completes the header may already hold body bytes: with 300 bytes
            // gathered and the blank line at 200, 300 - 200 - 4 = 96 belong to the body.
            body = qint64(head.size() - end - 4);
            head.resize(end);
        }
    }
    ::close(fd);
    const std::string status = "HTTP/1.1 " + std::to_string(expectedStatus) + " ";
    return head.rfind(status, 0) == 0 ? body : -1;
}

void rangeRequests(benchmark::State &state, Target target)
{
    std::vector<char> buffer(1 << 20);
    // A fixed seed per thread gives the threads different offsets, and gives both servers the same
    // sequences.
    std::mt19937_64 random(state.thread_index() + 1);
    qint64 bytes = 0;
    for (auto _ : state) {
        // The remainder keeps the range inside the file: first is at most g_fileSize - rangeBytes
        // - 1, so the last byte asked for is at most g_fileSize - 2. The size check in main keeps
        // the divisor positive.
        const qint64 first = qint64(random() % quint64(g_fileSize - rangeBytes));
        const qint64 got = fetch(target, first, first + rangeBytes - 1, 206, buffer);
        if (got != rangeBytes) {
            state.SkipWithError("short or failed range answer");
            break;
        }
        bytes += got;
    }
    state.SetBytesProcessed(bytes);
}

// Reads the VmRSS line of Linux's /proc, which is in kB: "VmRSS: 5120 kB" gives 5120 * 1024 =
// 5,242,880. Returns 0 if there is no such line.
qint64 residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

// One GET of the whole file while a second thread samples the resident size.
void wholeFile(benchmark::State &state, Target target)
{
    // Allocated and zeroed before the first measurement, so it does not count as growth.
    std::vector<char> buffer(1 << 20);
    qint64 growth = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        const qint64 before = residentBytes();
        std::atomic<bool> done{false};
        // Starts at the size before the request, so the growth cannot be negative. The server runs
        // in this process, so its memory is included.
        std::atomic<qint64> peak{before};
        std::thread sampler([&] {
            while (!done) {
                peak = std::max(peak.load(), residentBytes());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const qint64 got = fetch(target, -1, -1, 200, buffer);
        // The sampler must be stopped and joined before peak is read and before the break below:
        // destroying a thread that is still joinable ends the program.
        done = true;
        sampler.join();
        if (got != g_fileSize) {
            state.SkipWithError("short or failed answer");
            break;
        }
        bytes += got;
        // Keeps the largest growth of all iterations, not the last or the mean.
        growth = std::max(growth, peak - before);
    }
    state.SetBytesProcessed(bytes);
    state.counters["rss_growth_MiB"] = double(growth) / (1 << 20);
}

// Prints as usual and keeps each run's throughput for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> throughput;
    std::map<std::string, double> growth;

    // Copies the counters under the full run name, which main looks up later, then passes the runs
    // on for printing. A run lacking a counter adds no entry.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end())
                throughput[run.benchmark_name()] = rate->second;
            const auto rss = run.counters.find("rss_growth_MiB");
            if (rss != run.counters.end())
                growth[run.benchmark_name()] = rss->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    const QString file = qEnvironmentVariable("KESTRINE_BENCH_FILE");
    g_fileSize = QFileInfo(file).size();
    // Two ranges are 8 MiB. An empty or missing file is refused here too, before any offset is
    // computed.
    if (file.isEmpty() || g_fileSize < 2 * rangeBytes) {
        std::fprintf(stderr, "Set KESTRINE_BENCH_FILE to a file of at least 8 MiB "
                             "(bench/localfileserver.sh does).\n");
        return 1;
    }

    LocalFileServer server(0);
    server.start();
    // The port is copied into the Target below, so it must be known before going on.
    while (server.port() == 0)
        QThread::msleep(5);
    const QUrl ours(server.url(QUrl::fromLocalFile(file)).value_or(QString()));
    const Target local{server.port(), ours.path().toStdString()};

    // The whole-file GET first, while the process has not grown from other runs.
    benchmark::RegisterBenchmark("wholeFile/LocalFileServer", wholeFile, local)
        ->UseRealTime()->Iterations(3);
    benchmark::RegisterBenchmark("range4MiB/LocalFileServer", rangeRequests, local)
        ->UseRealTime()->MinTime(3)->Threads(1)->Threads(4);
    const QUrl nginx(qEnvironmentVariable("KESTRINE_BENCH_NGINX"));
    // An unset variable gives an invalid URL, and the nginx runs are then not registered. The port
    // must be written out in the URL, as QUrl gives -1 otherwise.
    if (nginx.isValid() && nginx.port() > 0) {
        const Target other{quint16(nginx.port()), nginx.path().toStdString()};
        benchmark::RegisterBenchmark("range4MiB/nginx", rangeRequests, other)
            ->UseRealTime()->MinTime(3)->Threads(1)->Threads(4);
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const char *threads : {"threads:1", "threads:4"}) {
        // Must match the name the library builds from MinTime(3), UseRealTime and Threads. If
        // those settings change without this text, the lookups find nothing and the comparison is
        // silently left out.
        const std::string suffix = std::string("/min_time:3.000/real_time/") + threads;
        const auto ourRate = reporter.throughput.find("range4MiB/LocalFileServer" + suffix);
        const auto nginxRate = reporter.throughput.find("range4MiB/nginx" + suffix);
        // Printed only when both servers have a result; 900 MiB/s against 1,200 gives 75 %.
        if (ourRate != reporter.throughput.end() && nginxRate != reporter.throughput.end())
            std::printf("4 MiB ranges, %s: LocalFileServer %.0f MiB/s, nginx %.0f MiB/s: %.0f %%\n",
                        threads, ourRate->second / (1 << 20), nginxRate->second / (1 << 20),
                        100 * ourRate->second / nginxRate->second);
    }
    for (const auto &[name, mib] : reporter.growth)
        std::printf("%s: resident size grew by %.1f MiB during a GET of %.0f MiB\n", name.c_str(),
                    mib, double(g_fileSize) / (1 << 20));
    return 0;
}

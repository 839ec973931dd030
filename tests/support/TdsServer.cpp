#include "TdsServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace plova::test {

namespace {

void writeFile(const std::string& path, const std::string& text) {
    // Written under another name and renamed, so that the server never reads half a file.
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::filesystem::rename(temp, path);
}

} // namespace

TdsServer::TdsServer(const std::string& configJson, bool silent) {
    char pattern[] = "/tmp/plova-tds-XXXXXX";
    if (!mkdtemp(pattern)) {
        m_error = "mkdtemp failed";
        return;
    }
    m_dir = pattern;
    m_config = m_dir + "/config.json";
    m_log = m_dir + "/sql.log";
    writeFile(m_config, configJson);

    int out[2];
    if (pipe(out) != 0) {
        m_error = "pipe failed";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string script = std::string(PLOVA_TEST_SUPPORT_DIR) + "/tds_server.py";
    std::vector<std::string> args = {"/usr/bin/python3", script, "--config", m_config, "--log", m_log};
    if (silent) args.push_back("--silent");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        m_pid = -1;
        close(out[0]);
        m_error = std::string("cannot start /usr/bin/python3: ") + strerror(rc);
        return;
    }
    // The first line of output is the port. The wait is a guard against a hung start, not a measure.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos) {
        if (poll(&p, 1, 30000) <= 0) break;
        char buf[64];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    m_port = std::atoi(line.c_str());
    if (m_port <= 0) m_error = "the server printed no port: '" + line + "'";
}

TdsServer::~TdsServer() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    if (!m_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
}

void TdsServer::setConfig(const std::string& configJson) { writeFile(m_config, configJson); }

namespace {

// The values of @p key in the log's entries, in order.
QStringList logValues(const std::string& log, const QString& key) {
    QStringList out;
    QFile file(QString::fromStdString(log));
    if (!file.open(QIODevice::ReadOnly)) return out;
    while (!file.atEnd()) {
        const QJsonObject entry = QJsonDocument::fromJson(file.readLine()).object();
        if (entry.contains(key)) out << entry.value(key).toString();
    }
    return out;
}

} // namespace

QStringList TdsServer::sqlTexts() const { return logValues(m_log, QStringLiteral("sql")); }

QStringList TdsServer::logins() const { return logValues(m_log, QStringLiteral("login")); }

int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);  // never listened on, and now released
    return port;
}

} // namespace plova::test

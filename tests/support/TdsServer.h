#pragma once
// Runs tests/support/tds_server.py on a free loopback port for the length of a test or a suite.

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <string>

namespace plova::test {

class TdsServer {
public:
    /// Starts the server with @p configJson (see tds_server.py for its form). @p silent: a server that
    /// accepts connections and never answers. Check started() before use.
    explicit TdsServer(const std::string& configJson, bool silent = false);
    ~TdsServer();
    TdsServer(const TdsServer&) = delete;
    TdsServer& operator=(const TdsServer&) = delete;

    bool started() const { return m_port > 0; }
    /// What went wrong when it did not start.
    const std::string& startError() const { return m_error; }
    int port() const { return m_port; }

    /// Replaces the configuration; the server reads it again for every login and batch.
    void setConfig(const std::string& configJson);
    /// Every SQL text the server received, in order.
    QStringList sqlTexts() const;
    /// The user name of every login the server received, in order (refused ones included).
    QStringList logins() const;

private:
    std::string m_dir;
    std::string m_config;
    std::string m_log;
    std::string m_error;
    pid_t m_pid = -1;
    int m_port = 0;
};

/// A loopback port on which nothing listens (bound once, then released).
int closedPort();

} // namespace plova::test

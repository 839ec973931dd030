#pragma once
// Shared pieces of the database tests: the loopback server's configuration and a connection to it.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>

#include "app/db/SqlConnection.h"

namespace plova::test {

inline const QString kUser = QStringLiteral("sa");
inline const QString kPassword = QStringLiteral("s3cret");
inline const QString kDatabase = QStringLiteral("BRAXOLD");

/// A configuration with the given login and handlers (a JSON array text).
inline std::string serverConfig(const std::string& handlersJson, const QString& password = kPassword) {
    QJsonObject login{{"user", kUser}, {"password", password}, {"database", kDatabase}};
    QJsonObject root{{"login", login},
                     {"handlers", QJsonDocument::fromJson(QByteArray::fromStdString(handlersJson)).array()}};
    return QJsonDocument(root).toJson().toStdString();
}

/// Sets @p conn up for the loopback server through FreeTDS with a server login.
inline void configure(app::db::SqlConnection& conn, int port, const QString& user = kUser,
                      const QString& password = kPassword, const QString& database = kDatabase) {
    conn.setServer(QStringLiteral("127.0.0.1"));
    conn.setPort(port);
    conn.setUsername(user);
    conn.setPassword(password);
    conn.setDatabase(database);
    conn.specificOptions().clear();
    conn.specificOptions() << QStringLiteral("SQL Server.Provider=prDirect")
                           << QStringLiteral("SQL Server.Authentication=auServer");
}

} // namespace plova::test

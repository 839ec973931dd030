#include "app/SettingsPath.h"

#include <QFileInfo>

namespace plova::app {

QString iniFileNameFor(const QString& executableFileName) {
    const QString exe = QStringLiteral(".exe");
    if (!executableFileName.contains(exe, Qt::CaseInsensitive))
        return executableFileName + QStringLiteral(".ini");
    QString name = executableFileName;
    name.replace(exe, QStringLiteral(".ini"), Qt::CaseInsensitive);
    return name;
}

QString settingsFilePath(const QString& executablePath, const QString& iniFileName) {
    return QFileInfo(executablePath).absolutePath() + u'/' + iniFileName;
}

}  // namespace plova::app

#pragma once
// Where the settings file of the tool lies: beside the executable, named after it.

#include <QString>

namespace plova::app {

/// The settings file's name for the executable file name @p executableFileName: every ".exe" replaced by
/// ".ini" whatever its letter case ("Plova.EXE" -> "Plova.ini"). A name that holds no ".exe" gets ".ini"
/// appended instead, so the settings file is never the executable itself.
QString iniFileNameFor(const QString& executableFileName);

/// The executable's folder, a path delimiter and @p iniFileName.
QString settingsFilePath(const QString& executablePath, const QString& iniFileName);

}  // namespace plova::app

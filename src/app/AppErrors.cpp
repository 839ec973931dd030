#include "app/AppErrors.h"

#include "app/MessageBoxes.h"

namespace plova::app {

QString applicationTitle() { return QString::fromUtf16(kApplicationTitle); }

rt::Exception appError(const QString& message) { return rt::Exception(message.toStdString()); }

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

QString messageWithFullStop(const QString& message) {
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

void showCurrentException(QWidget* parent) {
    QString text;
    try {
        throw;
    } catch (const rt::EAbort&) {
        return;
    } catch (const std::exception& error) {
        text = errorText(error);
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    showMessageBox(parent, MessageKind::Error, applicationTitle(), messageWithFullStop(text));
}

}  // namespace plova::app

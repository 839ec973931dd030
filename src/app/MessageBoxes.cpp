#include "app/MessageBoxes.h"

#include <QMessageBox>

namespace plova::app {

namespace {
MessageRecorder* g_recorder = nullptr;

QMessageBox::Icon iconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Plain: break;
    }
    return QMessageBox::NoIcon;
}
}  // namespace

MessageRecorder::MessageRecorder() : m_previous(g_recorder) { g_recorder = this; }

MessageRecorder::~MessageRecorder() { g_recorder = m_previous; }

void showMessageBox(QWidget* parent, MessageKind kind, const QString& caption, const QString& text) {
    if (g_recorder) {
        g_recorder->m_messages.push_back({kind, caption, text});
        return;
    }
    QMessageBox box(iconOf(kind), caption, text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace plova::app

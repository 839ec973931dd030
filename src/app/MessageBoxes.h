#pragma once
// The message boxes of the main window, with a seam so that tests can run handlers without a human.

#include <QString>

#include <vector>

class QWidget;

namespace plova::app {

/// The look of a message box: its icon. Every box has exactly one OK button.
enum class MessageKind { Plain, Information, Warning, Error };

struct ShownMessage {
    MessageKind kind;
    QString caption;
    QString text;
};

/// Shows a modal box with @p kind's icon, @p caption, @p text and one OK button, and returns when it is
/// closed. While a MessageRecorder exists the box is recorded there instead of being shown.
void showMessageBox(QWidget* parent, MessageKind kind, const QString& caption, const QString& text);

/// Test seam: while an instance lives, showMessageBox() records each box instead of showing it.
/// Recorders nest; the newest one records.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    const std::vector<ShownMessage>& messages() const { return m_messages; }
    /// The last box recorded; the recorder must hold one.
    const ShownMessage& last() const { return m_messages.back(); }
    void clear() { m_messages.clear(); }

private:
    friend void showMessageBox(QWidget*, MessageKind, const QString&, const QString&);
    std::vector<ShownMessage> m_messages;
    MessageRecorder* m_previous;
};

}  // namespace plova::app

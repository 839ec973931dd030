#pragma once
// The application's title and its default error display: what happens to an error that leaves an event
// handler of the main window.

#include <QString>

#include <exception>

#include "runtime/Exceptions.h"

class QWidget;

namespace plova::app {

/// The application's title; the caption of every message box of the application.
inline constexpr const char16_t* kApplicationTitle = u"Plova Exporter - BRAXOLD To PLOVA";
QString applicationTitle();

/// An error carrying @p message for the user (rt::Exception with the text in UTF-8).
rt::Exception appError(const QString& message);

/// The text of @p error as the user sees it (what() read as UTF-8).
QString errorText(const std::exception& error);

/// @p message with a full stop appended when its last character sorts after "." (compared by code:
/// letters, digits, "/" and ":" do; ".", blanks, "!", ",", "-", ")" and the like do not). An empty
/// message stays empty.
QString messageWithFullStop(const QString& message);

/// The default error display for the exception being handled (call only inside a catch block): a box
/// captioned with the application title, with the error icon and one OK button, showing
/// messageWithFullStop() of the message. rt::EAbort shows nothing.
void showCurrentException(QWidget* parent);

/// Runs one event handler's body; an error that leaves it goes to the default error display, so no
/// exception ever reaches the window toolkit's event loop.
/// @return true when the body ran to its end.
template <class Body>
bool runHandler(QWidget* parent, Body&& body) {
    try {
        body();
        return true;
    } catch (...) {
        showCurrentException(parent);
        return false;
    }
}

}  // namespace plova::app

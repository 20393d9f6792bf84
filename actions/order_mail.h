// The order e-mail: a mailto address with the last calculation's subject and
// summary, handed to the desktop's mail program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/shell.h"

namespace markcalc::actions {

// Percent-encodes the characters that could end a mailto header value or add
// another header or recipient ("&", "#", "?", "=", "+", "%") and the control
// characters. Blanks and Cyrillic letters stay as they are.
std::string EscapeMailtoValue(std::string_view value);

// "mailto:" + the order mailbox + "?subject=" + subject + "&body=" + summary +
// reminder, subject and summary escaped; nothing before the first successful
// calculation, which is when the subject is still empty. UTF-8 in and out.
std::optional<std::string> OrderMailAddress(std::string_view subject, std::string_view body);

// The "ЗАКАЗАТЬ" link: opens the order e-mail owned by the main window, or
// does nothing while there is no order to send.
void SendOrderMail(platform::Shell& shell, platform::WindowHandle owner, std::string_view subject,
                   std::string_view body);

}  // namespace markcalc::actions

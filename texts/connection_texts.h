// What is said when an exchange with another machine fails: the quote
// service that numbers the shop's offers, or the mail server that sends them.
// A message is "{peer}{host}{outcome}", e.g. "Сервис calc.shop.example
// недоступен: Connection refused"; the Linux and the Windows client say the
// same, only the system's own detail after the colon differs.
#pragma once

#include <string_view>

namespace markcalc::texts {

inline constexpr std::string_view PeerService = "Сервис ";
inline constexpr std::string_view PeerMailServer = "Почтовый сервер ";

// The system's reason follows each of these.
inline constexpr std::string_view PeerUnreachable = " недоступен: ";
inline constexpr std::string_view PeerSecureConnectionFailed = ": не удалось установить защищённое соединение: ";
inline constexpr std::string_view PeerConnectionBroken = ": связь прервана: ";
// The seconds waited, then PeerSeconds.
inline constexpr std::string_view PeerTimedOut = " не ответил за ";
inline constexpr std::string_view PeerSeconds = " с";
// The limit in bytes, then PeerBytes.
inline constexpr std::string_view PeerAnswerTooLarge = ": ответ больше ";
inline constexpr std::string_view PeerBytes = " байт";
// WinHTTP sends at most 4 GiB at once; no offer comes near it.
inline constexpr std::string_view RequestTooLarge = "Запрос к сервису больше 4 ГиБ";

// The mail server's own refusals.
inline constexpr std::string_view MailLoginRefused = " не принял имя пользователя или пароль";
inline constexpr std::string_view MailLoginRequired = " требует имя пользователя и пароль";
inline constexpr std::string_view MailNoStartTls = " не поддерживает STARTTLS, а без шифрования письма не отправляются";
inline constexpr std::string_view MailRefused = " не принял письмо: ";
// Before any server is asked.
inline constexpr std::string_view MailBadEnvelope = "Письмо не отправлено: нет верного адреса отправителя или получателя";

// A service address that is not used, and why.
inline constexpr std::string_view ServiceAddress = "Адрес сервиса: ";
inline constexpr std::string_view ServiceAddressNotAscii =
    "пробелы, управляющие и не-ASCII символы в адресе не допускаются (их пишут как %XX)";
inline constexpr std::string_view ServiceAddressNeedsHttps = "нужен адрес https:// (http:// только к этому же компьютеру)";
inline constexpr std::string_view ServiceAddressFragment = "фрагмент (#) в адресе сервиса не допускается";
inline constexpr std::string_view ServiceAddressUserInfo = "имя пользователя и пароль в адресе не допускаются";
inline constexpr std::string_view ServiceAddressHost =
    "нет имени сервера: латинские буквы, цифры, «-» и «.», или адрес IPv6 в квадратных скобках";
inline constexpr std::string_view ServiceAddressPort = "порт должен быть числом от 1 до 65535";

// A request header field that could not be sent as given (a line break in it
// would make a field of its own).
inline constexpr std::string_view RequestHeaderStart = "Заголовок запроса «";
inline constexpr std::string_view RequestHeaderBad = "»: недопустимое имя или символы в значении";

}  // namespace markcalc::texts

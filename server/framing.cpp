#include "server/framing.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace markcalc::server {

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && Lower(text.substr(0, start.size())) == start;
}

// A token's characters (RFC 9110 5.6.2): what a method and a field's name are made of.
bool IsTokenCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return std::isalnum(byte) != 0 || (byte < 0x80 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0');
}

bool IsToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenCharacter);
}

// Whether a Content-Encoding lists no coding but "identity", which is none.
bool OnlyIdentity(std::string_view codings) {
  for (std::size_t start = 0; start <= codings.size();) {
    const std::size_t comma = std::min(codings.find(',', start), codings.size());
    if (Lower(Trim(codings.substr(start, comma - start))) != "identity") {
      return false;
    }
    start = comma + 1;
  }
  return true;
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// %XX escapes decoded; with `plusIsSpace`, as a query's form encoding has it, '+' too.
std::string Decoded(std::string_view text, bool plusIsSpace) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
      decoded += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else if (plusIsSpace && text[i] == '+') {
      decoded += ' ';
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

}  // namespace

std::string PathOf(std::string_view target) { return Decoded(target.substr(0, target.find('?')), false); }

std::string MediaType(std::string_view contentType) {
  return Lower(Trim(contentType.substr(0, contentType.find(';'))));
}

std::string_view HttpRequest::Header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (field == name) {
      return value;
    }
  }
  return {};
}

bool HttpRequest::HasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& field) { return field.first == name; });
}

std::string HttpRequest::Query(std::string_view name) const {
  const std::size_t question = target.find('?');
  if (question == std::string::npos) {
    return {};
  }
  const std::string_view query = std::string_view(target).substr(question + 1);
  for (std::size_t start = 0; start <= query.size();) {
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string_view pair = query.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    if (Decoded(pair.substr(0, equals), true) == name) {
      return equals == std::string_view::npos ? std::string() : Decoded(pair.substr(equals + 1), true);
    }
    start = end + 1;
  }
  return {};
}

RequestFraming::Step RequestFraming::Scan(std::string_view buffered, const BodyLimit& bodyLimit) {
  if (headEnd_ == 0) {
    if (FindHeadEnd(buffered) == Step::Ready) {
      return Step::Ready;  // refused
    }
    if (headEnd_ == 0) {
      return Step::More;
    }
    if (const Step step = ReadHead(buffered.substr(0, headEnd_), bodyLimit); framed_.used != 0) {
      return step;
    }
  }
  return chunked_ ? ScanChunks(buffered) : ScanLength(buffered);
}

// Looks through the bytes not yet looked at for the empty line that ends the
// head. Every line must end in CR LF: a bare LF or CR is refused as soon as
// it is seen, since a head ended that way would never be whole.
RequestFraming::Step RequestFraming::FindHeadEnd(std::string_view buffered) {
  std::size_t at = searched_;
  for (; at < buffered.size() && at < RequestHeadLimit + 4; ++at) {
    const char c = buffered[at];
    if (c == '\r') {
      if (at + 1 == buffered.size()) {
        break;  // its LF may be on the way
      }
      if (buffered[at + 1] != '\n') {
        return Refuse(at, 400, "a line of the request ends in a bare CR; lines end in CR LF");
      }
    } else if (c == '\n') {
      if (at == 0 || buffered[at - 1] != '\r') {
        return Refuse(at, 400, "a line of the request ends in a bare LF; lines end in CR LF");
      }
      if (at >= 3 && buffered.substr(at - 3, 4) == "\r\n\r\n") {
        headEnd_ = at + 1;
        break;
      }
    }
  }
  searched_ = at;
  const std::size_t held = headEnd_ != 0 ? headEnd_ : buffered.size();
  if (held > RequestHeadLimit) {
    return Refuse(held, 431,
                  "the request line and headers are longer than " + std::to_string(RequestHeadLimit) + " bytes");
  }
  return Step::More;
}

// "METHOD TARGET HTTP/1.x"; the target in origin form (or absolute form,
// taken as its path and query).
bool RequestFraming::ReadRequestLine(std::string_view line) {
  HttpRequest& request = framed_.request;
  const std::size_t methodEnd = line.find(' ');
  request.method = line.substr(0, methodEnd);
  std::string_view target = methodEnd == std::string_view::npos ? std::string_view{} : line.substr(methodEnd + 1);
  const std::size_t targetEnd = target.find(' ');
  const std::string_view version = targetEnd == std::string_view::npos ? std::string_view{} : target.substr(targetEnd + 1);
  target = target.substr(0, targetEnd);
  request.target = target;
  if (!IsToken(request.method) || target.empty() || version.size() != 8 || !version.starts_with("HTTP/1.") ||
      (version[7] != '0' && version[7] != '1') ||
      std::any_of(target.begin(), target.end(), [](char c) { return c == '\x7f' || (c >= 0 && c <= ' '); })) {
    return false;
  }
  request.version = version;
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (StartsWithNoCase(target, scheme)) {
      const std::string_view rest = target.substr(scheme.size());
      const std::size_t pathAt = std::min(rest.find_first_of("/?"), rest.size());
      if (pathAt == 0) {
        return false;  // no authority
      }
      const std::string_view pathAndQuery = rest.substr(pathAt);
      request.target = pathAndQuery.starts_with('/') ? std::string(pathAndQuery) : "/" + std::string(pathAndQuery);
      break;
    }
  }
  request.path = PathOf(request.target);
  return true;
}

RequestFraming::Step RequestFraming::ReadHead(std::string_view head, const BodyLimit& bodyLimit) {
  HttpRequest& request = framed_.request;
  std::size_t lineEnd = head.find("\r\n");
  const std::string_view requestLine = head.substr(0, lineEnd);
  const bool readable = ReadRequestLine(requestLine);
  if (request.target.size() > RequestTargetLimit) {
    return Refuse(head.size(), 414,
                  "the request target is longer than " + std::to_string(RequestTargetLimit) + " bytes");
  }
  if (!readable) {
    return Refuse(head.size(), 400, "malformed request line");
  }
  std::string& held = framed_.head;
  held = request.method + " " + request.target + " " + request.version + "\r\n";

  std::optional<std::string_view> length;
  std::optional<std::string_view> transfer;
  std::optional<std::string> expectation;
  int hosts = 0;
  for (std::size_t start = lineEnd + 2; start + 2 < head.size(); start = lineEnd + 2) {
    lineEnd = head.find("\r\n", start);
    const std::string_view line = head.substr(start, lineEnd - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0 || line.front() == ' ' || line.front() == '\t') {
      return Refuse(head.size(), 400, "malformed header line");
    }
    const std::string_view rawName = line.substr(0, colon);
    if (rawName.back() == ' ' || rawName.back() == '\t') {
      // RFC 9112 5.1: read either way, it could frame the request two ways.
      return Refuse(head.size(), 400, "whitespace between a header's name and its colon");
    }
    const std::string_view value = Trim(line.substr(colon + 1));
    if (!IsToken(rawName) || value.find('\0') != std::string_view::npos) {
      return Refuse(head.size(), 400, "malformed header line");
    }
    std::string name = Lower(rawName);
    if (name == "content-length") {
      if (value.empty() || value.size() > 18 ||
          !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return Refuse(head.size(), 400, "Content-Length is not a number of bytes");
      }
      if (length && *length != value) {
        return Refuse(head.size(), 400, "two different Content-Length headers");
      }
      length = value;
    } else if (name == "transfer-encoding") {
      if (transfer) {
        return Refuse(head.size(), 400, "more than one Transfer-Encoding header");
      }
      transfer = value;
    } else if (name == "host") {
      ++hosts;
    }
    // The service answers 100 Continue itself, before the body is read.
    if (name == "expect") {
      if (Lower(value) != "100-continue") {
        expectation = std::string(value);
      }
      wantsContinue_ = !expectation;
      continue;
    }
    // A range of many parts could multiply a small file many times over:
    // such a request gets the whole file.
    if (name == "range" && value.find(',') != std::string_view::npos) {
      continue;
    }
    // "identity" (in any case, however often listed) is no encoding at all.
    if (name == "content-encoding" && OnlyIdentity(value)) {
      continue;
    }
    held.append(line).append("\r\n");
    request.headers.emplace_back(std::move(name), value);
  }
  held += "\r\n";

  if (request.version == "HTTP/1.1" && hosts != 1) {
    return Refuse(head.size(), 400, hosts == 0 ? "an HTTP/1.1 request needs a Host header"
                                               : "more than one Host header");
  }
  if (length && transfer) {
    return Refuse(head.size(), 400, "both Content-Length and Transfer-Encoding: a request gives one of them");
  }
  // RFC 9112 6.1: HTTP/1.0 has no transfer codings; a proxy may frame it by its length.
  if (transfer && request.version == "HTTP/1.0") {
    return Refuse(head.size(), 400, "Transfer-Encoding in an HTTP/1.0 request");
  }
  if (transfer && Lower(*transfer) != "chunked") {
    return Refuse(head.size(), 400, "Transfer-Encoding other than chunked is not taken");
  }
  if (expectation) {
    return Refuse(head.size(), 417, "Expect: only 100-continue is met");
  }
  limit_ = bodyLimit(request.method, request.path);
  chunked_ = transfer.has_value();
  length_ = length ? std::stoull(std::string(*length)) : 0;
  request.hasBody = chunked_ || length_ > 0;
  if (length_ > limit_ || (chunked_ && limit_ == 0)) {
    framed_.bodyUnread = true;
    framed_.used = head.size();
    wantsContinue_ = false;
    return Step::Ready;
  }
  return Step::More;
}

RequestFraming::Step RequestFraming::ScanLength(std::string_view buffered) {
  if (buffered.size() - headEnd_ < length_) {
    return Step::More;
  }
  framed_.request.body = buffered.substr(headEnd_, length_);
  framed_.used = headEnd_ + length_;
  return Step::Ready;
}

// Chunks: a hexadecimal size line, its bytes and CR LF, until a size of 0,
// then trailer lines up to an empty line. The chunks' bytes make the body;
// the trailer lines, which nothing here reads, are left out.
RequestFraming::Step RequestFraming::ScanChunks(std::string_view buffered) {
  // The chunks' own lines cost bytes too: a body of one-byte chunks must
  // not be held at six times its limit.
  const std::size_t rawLimit = limit_ + limit_ / 2 + RequestHeadLimit;
  std::string& body = framed_.request.body;
  if (chunkAt_ == 0) {
    chunkAt_ = headEnd_;
  }
  for (;;) {
    if (chunkAt_ - headEnd_ > rawLimit) {
      return Overlong(buffered);
    }
    const std::size_t lineEnd = buffered.find('\n', chunkAt_);
    if (lineEnd == std::string_view::npos) {
      return buffered.size() - chunkAt_ > RequestHeadLimit ? Refuse(chunkAt_, 400, "malformed chunked body")
                                                           : Step::More;
    }
    if (lineEnd == chunkAt_ || buffered[lineEnd - 1] != '\r') {
      return Refuse(chunkAt_, 400, "malformed chunked body: a line ends in a bare LF");
    }
    const std::string_view line = buffered.substr(chunkAt_, lineEnd - 1 - chunkAt_);
    if (inTrailers_) {
      chunkAt_ = lineEnd + 1;
      if (line.empty()) {
        framed_.used = chunkAt_;
        return Step::Ready;
      }
      continue;
    }
    const std::string_view sizeText = Trim(line.substr(0, line.find(';')));
    if (sizeText.empty() || sizeText.size() > 15 || !std::all_of(sizeText.begin(), sizeText.end(), IsHex)) {
      return Refuse(chunkAt_, 400, "malformed chunked body");
    }
    const std::size_t size = std::stoull(std::string(sizeText), nullptr, 16);
    if (size == 0) {
      inTrailers_ = true;
      chunkAt_ = lineEnd + 1;
      continue;
    }
    if (body.size() + size > limit_) {
      return Overlong(buffered);
    }
    if (buffered.size() < lineEnd + 1 + size + 2) {
      return Step::More;
    }
    if (buffered.substr(lineEnd + 1 + size, 2) != "\r\n") {
      return Refuse(chunkAt_, 400, "malformed chunked body");
    }
    body.append(buffered.substr(lineEnd + 1, size));
    chunkAt_ = lineEnd + 1 + size + 2;
  }
}

// A chunked body found over its limit part way: refused, what came of it unread.
RequestFraming::Step RequestFraming::Overlong(std::string_view buffered) {
  framed_.request.body.clear();
  framed_.bodyUnread = true;
  framed_.used = buffered.size();
  return Step::Ready;
}

RequestFraming::Step RequestFraming::Refuse(std::size_t used, int status, std::string reason) {
  framed_.refusal = status;
  framed_.reason = std::move(reason);
  framed_.bodyUnread = true;
  framed_.used = std::max<std::size_t>(used, 1);
  wantsContinue_ = false;
  return Step::Ready;
}

}  // namespace markcalc::server

/*
 * Renders the collected days as one text document, with FeedDocument choosing the format. Names
 * and cities pass through three steps in a fixed order: case folding on CP437 bytes, conversion to
 * UTF-8, then escaping for the format, once and last. Atom and JSON Feed write one entry per day
 * and share the helpers for id, title and content, while the plain array writes one object per
 * user. The functions keep no state between calls.
 */
#include "kelbry-feed/feed_document.h"

#include "kelbry-feed/day_time.h"
#include "platform/dos/cp437.h"
#include "text/dates.h"
#include "text/text.h"

namespace kelbry {
namespace {

std::string Hex(std::string_view bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    // Without the unsigned cast a byte such as 0x94 could be negative and index outside the
    // digits; here it gives "94".
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

std::string ListedName(const NewUserEntry& user) {
  // ProperCase has to come first because it works on single CP437 bytes, and a converted letter
  // such as ö takes two.
  return Cp437ToUtf8(ProperCase(user.Name.view()));
}

// Two nights that both list a day give its entry the same id.
std::string EntryId(const FeedOptions& options, const BoardDay& day) {
  // Depends only on the host and the listed day, so a changed user list, or another port or path
  // in the URL, leaves the id alone.
  return "tag:" + UrlHost(options.board_url) + "," + IsoDate(FullDateOf(day.date)) + ":new-users";
}

std::string DayContent(const BoardDay& day, bool city) {
  std::string text;
  for (const NewUserEntry& user : day.users) {
    // The line break goes between users, so the text does not end with one.
    if (!text.empty()) text += '\n';
    text += UserText(user, city);
  }
  return text;
}

// The newest day's end: the newest entry's, or yesterday's without one.
std::string FeedUpdated(const BoardDays& board) {
  // Relies on `days` being newest first, the order in which ReadBoardDays fills it.
  return EndOfDay(FullDateOf(board.days.empty() ? board.newest_date : board.days.front().date));
}

std::string Atom(const BoardDays& board, const FeedOptions& options) {
  // Escaped once here, since the same text serves as both feed title and author name.
  const std::string title = XmlEscaped(Cp437ToUtf8(board.title));
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                    "<feed xmlns=\"http://www.w3.org/2005/Atom\" xml:lang=\"en\">\n";
  xml += "  <id>" + XmlEscaped(options.board_url) + "</id>\n";
  xml += "  <title>" + title + "</title>\n";
  xml += "  <updated>" + FeedUpdated(board) + "</updated>\n";
  xml += "  <author><name>" + title + "</name></author>\n";
  xml += "  <link rel=\"alternate\" type=\"text/html\" href=\"" + XmlEscaped(options.board_url) +
         "\"/>\n";
  if (!options.feed_url.empty()) {
    xml += "  <link rel=\"self\" type=\"application/atom+xml\" href=\"" +
           XmlEscaped(options.feed_url) + "\"/>\n";
  }
  for (const BoardDay& day : board.days) {
    xml += "  <entry>\n";
    xml += "    <id>" + XmlEscaped(EntryId(options, day)) + "</id>\n";
    xml += "    <title>" + XmlEscaped(DayTitle(day)) + "</title>\n";
    xml += "    <updated>" + EndOfDay(FullDateOf(day.date)) + "</updated>\n";
    xml += "    <link rel=\"alternate\" type=\"text/html\" href=\"" +
           XmlEscaped(options.board_url) + "\"/>\n";
    // DayContent returns unescaped text, so it is escaped as a whole here. XmlEscaped leaves line
    // breaks alone, and each user keeps a separate line.
    xml += "    <content type=\"text\">" + XmlEscaped(DayContent(day, options.city)) +
           "</content>\n";
    xml += "  </entry>\n";
  }
  xml += "</feed>\n";
  return xml;
}

std::string JsonFeed(const BoardDays& board, const FeedOptions& options) {
  // JsonString adds the surrounding quotes itself, so its result is inserted without any.
  const std::string title = JsonString(Cp437ToUtf8(board.title));
  std::string json = "{\n  \"version\": \"https://jsonfeed.org/version/1.1\",\n";
  json += "  \"title\": " + title + ",\n";
  json += "  \"home_page_url\": " + JsonString(options.board_url) + ",\n";
  if (!options.feed_url.empty()) json += "  \"feed_url\": " + JsonString(options.feed_url) + ",\n";
  json += "  \"language\": \"en\",\n";
  json += "  \"authors\": [{\"name\": " + title + "}],\n";
  json += "  \"items\": [";
  // The first item is preceded by a bare line break and later ones by a comma as well, so no comma
  // trails the last item.
  const char* separator = "\n";
  for (const BoardDay& day : board.days) {
    json += separator;
    separator = ",\n";
    json += "    {\"id\": " + JsonString(EntryId(options, day)) + ",\n";
    json += "     \"url\": " + JsonString(options.board_url) + ",\n";
    json += "     \"title\": " + JsonString(DayTitle(day)) + ",\n";
    json += "     \"content_text\": " + JsonString(DayContent(day, options.city)) + ",\n";
    // The timestamp consists of digits, "T", "-", ":" and "+", so it needs no escaping.
    json += "     \"date_published\": \"" + EndOfDay(FullDateOf(day.date)) + "\"}";
  }
  json += board.days.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return json;
}

std::string Users(const BoardDays& board, const FeedOptions& options) {
  std::string json = "[";
  // Declared outside both loops so that the commas carry on from one day's users to the next; the
  // array is flat.
  const char* separator = "\n";
  for (const BoardDay& day : board.days) {
    const std::string date = IsoDate(FullDateOf(day.date));
    for (const NewUserEntry& user : day.users) {
      json += separator;
      separator = ",\n";
      // Written as a JSON number, so only the leading number of the text counts; a text without
      // one gives -1.
      json += "  {\"number\": " + std::to_string(TextToLong(user.Number.view()));
      json += ", \"name\": " + JsonString(ListedName(user));
      // The stored bytes before case folding and conversion, so a script can still tell the name
      // exactly as the board holds it.
      json += ", \"name_bytes\": \"" + Hex(user.Name.view()) + "\"";
      json += ", \"first_call\": \"" + date + "\"";
      json += ", \"speed\": " + std::to_string(TextToLong(user.Baud.view()));
      if (options.city) {
        json += ", \"city\": " + JsonString(Cp437ToUtf8(ProperCase(user.CityState.view())));
      }
      json += "}";
    }
  }
  // A length of 1 means that only the opening bracket was written, so an empty board gives "[]".
  json += json.size() == 1 ? "]\n" : "\n]\n";
  return json;
}

}  // namespace

std::string DayTitle(const BoardDay& day) {
  return CountNoun(static_cast<std::int32_t>(day.users.size()), "New User") + " on " +
         TrimRight(LongDate(day.date));
}

std::string UserText(const NewUserEntry& user, bool city) {
  std::string text = ListedName(user) + " #" + std::string(user.Number.view()) + ", " +
                     std::string(user.Baud.view()) + " Baud";
  if (city) text += ", " + Cp437ToUtf8(ProperCase(user.CityState.view()));
  return text;
}

// Both kinds of quote are replaced, so the result fits attribute values as well as element text.
// Replacing ">" also breaks up "]]>", which XML does not allow in text.
std::string XmlEscaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      constexpr char kDigits[] = "0123456789abcdef";
      out += "\\u00";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string FeedDocument(const BoardDays& board, const FeedOptions& options) {
  switch (options.format) {
    case FeedFormat::kAtom: return Atom(board, options);
    case FeedFormat::kJsonFeed: return JsonFeed(board, options);
    case FeedFormat::kJson: return Users(board, options);
  }
  // Reached only when `format` holds a value outside the enumeration.
  return "";
}

}  // namespace kelbry

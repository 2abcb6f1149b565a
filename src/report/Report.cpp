/*
 * Builds the text of a whole HTML page from sections and tables. Plain text goes through
 * HtmlEscape where it enters the markup, in HtmlTable and in ReportPage's titles and ids, while a
 * section's html is taken as finished markup. InlineSvg prepares a drawing to stand in such markup
 * and does no escaping.
 */
#include "report/Report.h"

namespace dorv::report {

std::string HtmlEscape(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  // One pass over the input, so the ampersands of the entities written here are not escaped a
  // second time.
  for (char c : text) {
    switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      case '\'': s += "&#39;"; break;
      default: s += c;
    }
  }
  return s;
}

std::string InlineSvg(const QByteArray& svg) {
  std::string s = svg.toStdString();
  const std::size_t start = s.find("<svg");
  // What stands before the svg tag, such as an XML declaration, has no place inside a page and is
  // cut; data without the tag gives an empty string.
  if (start == std::string::npos) return {};
  s.erase(0, start);
  // The generator sizes it in millimetres; the page's style sizes it to the column instead.
  const std::size_t end = s.find('>');
  std::string open = s.substr(0, end);
  // The leading space keeps an attribute like stroke-width from matching, and the search stays
  // within the opening tag, so the sizes of shapes inside the drawing remain.
  for (const char* attr : {" width=\"", " height=\""}) {
    const std::size_t a = open.find(attr);
    if (a == std::string::npos) continue;
    const std::size_t q = open.find('"', a + std::char_traits<char>::length(attr));
    if (q != std::string::npos) open.erase(a, q + 1 - a);
  }
  return open + s.substr(end);
}

std::string HtmlTable(const std::vector<std::string>& head,
                      const std::vector<std::vector<std::string>>& rows) {
  std::string s = "<table>\n<thead><tr>";
  for (const std::string& h : head) s += "<th>" + HtmlEscape(h) + "</th>";
  s += "</tr></thead>\n<tbody>\n";
  for (const std::vector<std::string>& row : rows) {
    s += "<tr>";
    for (const std::string& cell : row) s += "<td>" + HtmlEscape(cell) + "</td>";
    s += "</tr>\n";
  }
  return s + "</tbody>\n</table>\n";
}

std::string ReportPage(const std::string& title, const std::vector<ReportSection>& sections) {
  std::string s =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
      HtmlEscape(title) +
      "</title>\n<style>\n"
      "body{font-family:sans-serif;max-width:60em;margin:1em auto;padding:0 1em;color:#111}\n"
      "h1{font-size:1.4em}h2{font-size:1.15em;border-bottom:1px solid #ccc}\n"
      "table{border-collapse:collapse;margin:.5em 0}td,th{border:1px solid #bbb;"
      "padding:.15em .5em;text-align:left;font-size:.9em}\n"
      "svg{width:100%;height:auto;display:block;margin:.5em 0}\n"
      "figure{margin:0}pre{white-space:pre-wrap}\n"
      "@media print{section{break-inside:avoid-page}figure{break-inside:avoid}}\n"
      "</style>\n</head>\n<body>\n<h1>" +
      HtmlEscape(title) + "</h1>\n<nav><ul>\n";
  for (const ReportSection& sec : sections) {
    s += "<li><a href=\"#" + HtmlEscape(sec.id) + "\">" + HtmlEscape(sec.title) + "</a></li>\n";
  }
  s += "</ul></nav>\n";
  for (const ReportSection& sec : sections) {
    // sec.html goes in unescaped, so its maker must have escaped the text in it.
    s += "<section id=\"" + HtmlEscape(sec.id) + "\">\n<h2>" + HtmlEscape(sec.title) + "</h2>\n" +
         sec.html + "</section>\n";
  }
  return s + "</body>\n</html>\n";
}

}  // namespace dorv::report

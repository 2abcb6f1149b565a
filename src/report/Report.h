#pragma once
// dorv-plot --report: one HTML file that holds everything of a run or a sweep, its figures inline
// as SVG, so that it reads offline and prints as it shows.

#include <QByteArray>
#include <string>
#include <string_view>
#include <vector>

namespace dorv::report {

// Text made safe inside an element or a quoted attribute: & < > " ' escaped.
std::string HtmlEscape(std::string_view text);

// An SVG document as an element to put inline: its XML declaration and doctype dropped, its
// size left to the page (it scales to the width).
std::string InlineSvg(const QByteArray& svg);

struct ReportSection {
  std::string id, title;  // plain text
  std::string html;       // the body, already escaped
};

// A table of plain texts, every cell escaped.
std::string HtmlTable(const std::vector<std::string>& head,
                      const std::vector<std::vector<std::string>>& rows);

// The whole page: title, one section each, in order.
std::string ReportPage(const std::string& title, const std::vector<ReportSection>& sections);

}  // namespace dorv::report

// dorv-plot, where the report began, names these as its own.
namespace dorv::plot {
using namespace dorv::report;
}  // namespace dorv::plot

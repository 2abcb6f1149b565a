// No text of a figure covers another or leaves the canvas: every figure dorv-plot draws, on inputs
// that crowd it (long input names, many ticks, many inputs, many labelled cases), read back from
// its SVG, each <text> boxed from its position, font size, anchor and transform.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QTransform>
#include <QXmlStreamReader>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "figures/CalibrationFigures.h"
#include "figures/Figure.h"
#include "figures/FiguresTestSupport.h"
#include "figures/HazardFigures.h"
#include "figures/RunFigures.h"
#include "results/BedPath.h"
#include "results/SheetReader.h"
#include "results/SweepStatistics.h"

namespace {

using dorv::Figure;

struct TextBox {
  QString text;
  QRectF box;
};

// Each character's advance in DejaVu Sans, the figures' font, in em, with 1 % to spare for
// hinting: measured one character at a time, so that no kerning narrows it.
double CharWidthEm(QChar c) {
  static const QFontMetricsF metrics = [] {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(1000);
    return QFontMetricsF(font);
  }();
  return metrics.horizontalAdvance(c) / 1000 * 1.01;
}

// Above the baseline no glyph of the texts drawn rises past 0.8 em (ascenders, brackets,
// superscripts), below it none falls past 0.24 em.
constexpr double kAscentEm = 0.8, kDescentEm = 0.24;

QTransform ParseTransform(const QString& attr) {
  if (!attr.startsWith(QStringLiteral("matrix("))) return {};
  const QStringList v = attr.mid(7, attr.size() - 8).split(',');
  if (v.size() != 6) return {};
  return QTransform(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble(),
                    v[4].toDouble(), v[5].toDouble());
}

// Every text of the SVG with its box on the canvas; `canvas` from the view box.
std::vector<TextBox> TextBoxes(const QByteArray& svg, QRectF& canvas) {
  std::vector<TextBox> boxes;
  std::vector<QTransform> transforms{QTransform()};
  std::vector<double> sizes{0};
  QXmlStreamReader xml(svg);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isEndElement()) {
      transforms.pop_back();
      sizes.pop_back();
      continue;
    }
    if (!xml.isStartElement()) continue;
    const QXmlStreamAttributes a = xml.attributes();
    transforms.push_back(ParseTransform(a.value("transform").toString()) * transforms.back());
    sizes.push_back(a.hasAttribute("font-size") ? a.value("font-size").toDouble() : sizes.back());
    if (xml.name() == QStringLiteral("svg")) {
      const QStringList v = a.value("viewBox").toString().split(' ', Qt::SkipEmptyParts);
      if (v.size() == 4)
        canvas = QRectF(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble());
    }
    if (xml.name() != QStringLiteral("text")) continue;
    const double x = a.value("x").toDouble(), y = a.value("y").toDouble(), size = sizes.back();
    const QString anchor = a.value("text-anchor").toString();
    const QTransform t = transforms.back();
    const QString text = xml.readElementText();  // consumes the end element
    transforms.pop_back();
    sizes.pop_back();
    if (text.trimmed().isEmpty()) continue;
    // A trailing space has no ink: the next text item of a line may start where it ends.
    qsizetype inked = text.size();
    while (inked > 0 && text[inked - 1].isSpace()) --inked;
    double width = 0;
    for (qsizetype k = 0; k < inked; ++k) width += CharWidthEm(text[k]) * size;
    double left = x;
    if (anchor == QStringLiteral("middle")) left -= width / 2;
    if (anchor == QStringLiteral("end")) left -= width;
    const QRectF local(left, y - kAscentEm * size, width, (kAscentEm + kDescentEm) * size);
    boxes.push_back({text, t.mapRect(local)});
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return boxes;
}

// What overlaps or leaves the canvas, one line each; empty when nothing does.
std::string Faults(const QByteArray& svg) {
  QRectF canvas;
  const std::vector<TextBox> boxes = TextBoxes(svg, canvas);
  EXPECT_FALSE(boxes.empty());
  std::string faults;
  const auto name = [](const TextBox& b) { return "\"" + b.text.toStdString() + "\""; };
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (!canvas.adjusted(-0.5, -0.5, 0.5, 0.5).contains(boxes[i].box))
      faults += name(boxes[i]) + " leaves the canvas\n";
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      const QRectF both = boxes[i].box & boxes[j].box;
      if (both.width() > 0.5 && both.height() > 0.5)
        faults += name(boxes[i]) + " overlaps " + name(boxes[j]) + "\n";
    }
  }
  return faults;
}

dorv::SweepSummary Summary(const std::string& csv) {
  dorv::SweepSummary s;
  EXPECT_EQ(dorv::ParseSweepSummary(csv, "summary.csv", s), "");
  return s;
}

// A random sample of 150 cases over two inputs, one with a long name drawn on a log axis, the
// other with tick labels of eight digits a metre apart; some cases of each outcome, runouts of seven digits.
dorv::SweepSummary CrowdedSweep() {
  std::string csv =
      "case,WriteOutPeriod,XTail,outcome,message,stop_time_min,front_m,front_velocity_ms,"
      "runout_m,max_front_velocity_ms,max_final_depth_m,wall_s,deposit_length_m\n";
  std::uint32_t state = 12345;
  const auto uniform = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
  };
  for (int n = 1; n <= 150; ++n) {
    const double period = 0.01 * std::pow(1000.0, uniform());
    const double tail = 12345600.3 + 6.8 * uniform();
    const double runout = 1234567.5 + 400 * uniform();
    const std::string outcome = n % 11 == 0   ? "unsound"
                                : n % 13 == 0 ? "refused"
                                : n % 7 == 0  ? "out_of_gas"
                                              : "complete";
    const bool has = outcome == "complete" || outcome == "out_of_gas";
    const std::string r = has ? std::to_string(runout) : "";
    csv += "case-" + std::to_string(n) + "," + std::to_string(period) + "," + std::to_string(tail) +
           "," + outcome + ",," + std::to_string(9.5 + n % 5) + "," + r + ",0.1," + r + ",3," +
           (has ? std::to_string(0.5 + 0.01 * n) : "") + ",1.5," +
           (has ? std::to_string(900 + n) : "") + "\n";
  }
  return Summary(csv);
}

// Every input of the input form varied at once, for the sensitivity figure's legend.
dorv::SweepSummary ManyInputs() {
  const char* names[] = {"XTail",  "InitLen", "Dmax",    "GammaR",         "TauY",       "RhoMud",
                         "DeltaT", "EndTime", "ArtVisc", "WriteOutPeriod", "rhoambient", "HBExp"};
  std::string csv = "case";
  for (const char* n : names) {
    csv += ',';
    csv += n;
  }
  csv +=
      ",outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
      "max_front_velocity_ms,max_final_depth_m,wall_s\n";
  for (int c = 0; c < 30; ++c) {
    csv += std::to_string(c + 1);
    for (int k = 0; k < 12; ++k) {
      csv += ',';
      csv += std::to_string((c * (k + 3)) % 17 + k);
    }
    csv += ",complete,," + std::to_string(5 + c % 4) + "," + std::to_string(1800 + 3 * c) + ",0," +
           std::to_string(1700 + (c * 7) % 23) + ",2," + std::to_string(0.3 + c % 5) + ",1\n";
  }
  return Summary(csv);
}

class LabelOverlap : public dorvtest::SampleRunSuite {
 protected:
  static void SetUpTestSuite() {
    // A block every 0.02 min: 26 of them, more than a legend holds.
    dorv::InputTexts in = dorvtest::SeveralBlocks();
    in.WriteOutPeriod = "0.02";
    MakeSuiteRun(in);
    ASSERT_EQ(dorv::ReadOutputSheet(run_->OutSheet().string(), out_), "");
    ASSERT_EQ(dorv::ReadFrontSheet(run_->FrontSheet().string(), front_), "");
  }
  static dorv::OutputSheet out_;
  static dorv::FrontSheet front_;
};
dorv::OutputSheet LabelOverlap::out_;
dorv::FrontSheet LabelOverlap::front_;

TEST_F(LabelOverlap, NoTextOfAnyFigureCoversAnotherOrLeavesTheCanvas) {
  dorv::Warnings w;
  dorv::BedLine bed;
  ASSERT_EQ(dorv::ReadBedLine(run_->Bed().string(), bed), "");
  // Every block of the run, so that the legend is long.
  std::vector<std::size_t> all;
  for (std::size_t k = 0; k < out_.blocks.size(); ++k) all.push_back(k);
  const std::vector<std::size_t> chosen = dorv::ChooseBlocks(out_, {});

  // A path on a map far from the origin, in metres: tick labels of seven digits.
  dorv::BedPath path;
  path.sourceKind = "grid";
  path.sourcePath = "/a/long/folder/name/of/the/survey/grid/bathymetry-2019-multibeam.tif";
  path.mapUnits = "metre";
  path.lengthM = 5200;
  path.spacingM = 10;
  for (double s = -200; s <= 5000; s += 100) {
    const double e = 4512345.5 + s * 0.8, n = 6543210.5 + s * 0.6;
    path.sourcePoints.push_back({s, 10 - s / 20, e, n});
  }
  path.points = path.sourcePoints;

  const dorv::SweepSummary crowded = CrowdedSweep();
  const dorv::HazardSample sample = dorv::SampleOf(crowded);
  dorv::ThicknessEnvelope envelope;
  for (int i = 0; i <= 200; ++i) {
    envelope.x.push_back(1234000 + 5.0 * i);
    envelope.p05.push_back(0.001 * i);
    envelope.p50.push_back(0.002 * i);
    envelope.p95.push_back(0.003 * i);
  }
  envelope.profiles = 57;
  dorv::SweepMarks marks;
  marks.logInputs = {"WriteOutPeriod"};
  for (int n : {3, 4, 12, 20}) marks.fitting.push_back("case-" + std::to_string(n));
  const dorv::RunoutTarget target{1234600, 12};
  // Sobol indices of all twelve inputs for five measures, with intervals reaching past 0 and 1.
  std::vector<dorv::SobolEntry> sobol;
  std::vector<std::string> sobolInputs;
  for (const std::string& n : ManyInputs().inputs) sobolInputs.push_back(n);
  for (const char* m :
       {"runout_m", "front_m", "stop_time_min", "max_final_depth_m", "deposit_length_m"}) {
    dorv::SobolResult r;
    r.rows = 200;
    for (std::size_t k = 0; k < sobolInputs.size(); ++k) {
      const double v = 0.08 * static_cast<double>(k % 5);
      r.inputs.push_back({{v, v - 0.1, v + 0.1}, {v + 0.2, v + 0.05, v + 0.9}});
    }
    sobol.push_back({m, r});
  }
  // More points than a figure shows, with the longest counts: the note of its thinning.
  dorv::HazardSample many = sample;
  for (int i = 0; i < 1000000; ++i) {
    many.runout.push_back(1234000 + 0.001 * i);
    many.front.push_back(1234000 + 0.002 * i);
  }
  const dorv::Figure thinned = dorv::ExceedanceFigure(many, &envelope, w);
  EXPECT_EQ(thinned.notes.size(), dorv::ExceedanceFigure(sample, &envelope, w).notes.size() + 1);
  const dorv::SweepSummary one = Summary(
      "case,TauY,outcome,runout_m\n1,100,complete,1500\n2,150,complete,1400\n"
      "3,200,unsound,\n");

  const struct {
    const char* name;
    Figure figure;
  } cases[] = {
      {"elevation", dorv::ElevationFigure(out_, bed, chosen, w, 20)},
      {"elevation, every block", dorv::ElevationFigure(out_, bed, all, w)},
      {"thickness, every block", dorv::ThicknessFigure(out_, all, w)},
      {"front", dorv::FrontFigure(front_, w)},
      {"map", dorv::MapFigure(out_, chosen, path, w)},
      {"path map", dorv::PathMapFigure(path)},
      {"bed", dorv::BedFigure(bed, &path)},
      {"bed alone", dorv::BedFigure(bed, nullptr)},
      {"runout, one input", dorv::RunoutFigure(one, dorv::RunoutTarget{1450, 20}, w)},
      {"runout, crowded", dorv::RunoutFigure(crowded, target, w, marks)},
      {"exceedance", dorv::ExceedanceFigure(sample, &envelope, w)},
      {"exceedance, thinned", thinned},
      {"sensitivity, many inputs", dorv::SensitivityFigure(dorv::Sensitivity(ManyInputs()), w)},
      {"sobol, many inputs", dorv::SobolFigure(sobol, sobolInputs, w)},
      {"misfit map, log axis, eight-digit ticks",
       dorv::MisfitMapFigure(crowded, {0, true}, {1, false}, std::nullopt,
                             dorv::MapTargets{{{"runout_m", 1234700, 1234700}}, 0.001}, w)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Faults(dorv::FigureSvg(c.figure, c.name)), "") << c.name;
  }
  // The legend of every block ends with the count of those it has no room for.
  EXPECT_NE(dorv::FigureSvg(cases[2].figure, "t").indexOf(" more</text>"), -1);
  // A correlation of -1 sits at the panel's edge: its label goes below it rather than away.
  const dorv::SweepSummary falling = Summary(
      "case,TauY,outcome,runout_m\n1,100,complete,1500\n2,200,complete,1400\n"
      "3,300,complete,1300\n4,400,complete,1200\n");
  const QByteArray svg =
      dorv::FigureSvg(dorv::SensitivityFigure(dorv::Sensitivity(falling), w), "sensitivity");
  EXPECT_NE(svg.indexOf(">-1.00</text>"), -1);
}

// The check itself, on documents written by hand: text on text, text past an edge, and a
// rotated text boxed where its transform puts it.
TEST(LabelOverlapCheck, FindsTextOnTextTextOffTheCanvasAndFollowsTransforms) {
  const auto svg = [](const std::string& body) {
    return QByteArray::fromStdString(
        "<svg viewBox=\"0 0 1000 500\" xmlns=\"http://www.w3.org/2000/svg\">"
        "<g font-size=\"20\">" +
        body + "</g></svg>");
  };
  const struct {
    const char* body;
    const char* fault;  // empty: none
  } cases[] = {
      {"<text x=\"10\" y=\"30\">apart</text><text x=\"10\" y=\"60\">apart</text>", ""},
      {"<text x=\"10\" y=\"30\">first</text><text x=\"30\" y=\"35\">second</text>",
       "\"first\" overlaps \"second\""},
      {"<text x=\"950\" y=\"30\">too far right</text>", "\"too far right\" leaves the canvas"},
      {"<text x=\"10\" y=\"10\">high</text>", "\"high\" leaves the canvas"},
      // Turned a quarter about (30, 250): it stands upright, from y 250 up to about y 130.
      {"<g transform=\"matrix(0,-1,1,0,30,250)\"><text x=\"0\" y=\"0\">upright</text></g>"
       "<text x=\"5\" y=\"200\">beside</text>",
       "\"upright\" overlaps \"beside\""},
      {"<g transform=\"matrix(0,-1,1,0,30,250)\"><text x=\"0\" y=\"0\">upright</text></g>"
       "<text x=\"5\" y=\"300\">below</text>",
       ""},
      {"<text x=\"500\" y=\"30\" text-anchor=\"end\">ends here</text>"
       "<text x=\"505\" y=\"30\">starts</text>",
       ""},
  };
  for (const auto& c : cases) {
    const std::string faults = Faults(svg(c.body));
    if (*c.fault) {
      EXPECT_NE(faults.find(c.fault), std::string::npos) << c.body << "\n" << faults;
    } else {
      EXPECT_EQ(faults, "") << c.body;
    }
  }
}

}  // namespace

// What the figures draw, checked in the files themselves: the PNG decodes at a paper's size with
// the data's colour where the data puts it, the SVG is well-formed and holds each profile as one
// polyline of its nodes inside the axes; sheets with gaps still give a figure that says so.

#include <gtest/gtest.h>

#include <QImage>
#include <QXmlStreamReader>
#include <cmath>
#include <string>
#include <vector>

#include "figures/Figure.h"
#include "figures/FiguresTestSupport.h"
#include "figures/RunFigures.h"
#include "results/SheetReader.h"

namespace {

using dorv::Figure;
using dorv::PanelFrame;
using dorvtest::PixelIs;
using dorvtest::ReadFile;
using dorvtest::SampleRun;
namespace fs = std::filesystem;

// The steady slope of the run tests: (-200 m, 10 m) to (5000 m, -250 m), a straight line.
double SteadySlopeAt(double x) { return 10 + (x + 200) * (-260.0 / 5200.0); }

struct Polyline {
  QString stroke;
  std::vector<QPointF> points;
};

// Every polyline of an SVG document with the stroke of its group; fails on XML that is not
// well-formed.
std::vector<Polyline> Polylines(const QByteArray& svg) {
  std::vector<Polyline> lines;
  std::vector<QString> strokes{QString()};
  QXmlStreamReader xml(svg);
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const QString stroke = xml.attributes().value("stroke").toString();
      strokes.push_back(stroke.isEmpty() ? strokes.back() : stroke);
      if (xml.name() == QStringLiteral("polyline")) {
        Polyline p;
        p.stroke = strokes.back();
        const QStringList pairs =
            xml.attributes().value("points").toString().split(' ', Qt::SkipEmptyParts);
        for (const QString& pair : pairs) {
          const QStringList xy = pair.split(',');
          p.points.emplace_back(xy[0].toDouble(), xy[1].toDouble());
        }
        lines.push_back(std::move(p));
      }
    } else if (xml.isEndElement()) {
      strokes.pop_back();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return lines;
}

class FigureDrawing : public dorvtest::SampleRunSuite {
 protected:
  static void SetUpTestSuite() {
    MakeSuiteRun(dorvtest::SeveralBlocks());
    ASSERT_EQ(dorv::ReadOutputSheet(run_->OutSheet().string(), *out_), "");
    ASSERT_EQ(dorv::ReadFrontSheet(run_->FrontSheet().string(), *front_), "");
  }
  static dorv::OutputSheet* out_;
  static dorv::FrontSheet* front_;
};
dorv::OutputSheet* FigureDrawing::out_ = new dorv::OutputSheet;
dorv::FrontSheet* FigureDrawing::front_ = new dorv::FrontSheet;

TEST_F(FigureDrawing, PngIsAPapersWidthWithTheBedAndTheFrontWhereTheDataPutsThem) {
  dorv::BedLine bed;
  ASSERT_EQ(dorv::ReadBedLine(run_->Bed().string(), bed), "");
  const std::vector<std::size_t> blocks = dorv::ChooseBlocks(*out_, {});
  dorv::Warnings warnings;
  const Figure elevation = dorv::ElevationFigure(*out_, bed, blocks, warnings);
  const Figure front = dorv::FrontFigure(*front_, warnings);
  EXPECT_TRUE(warnings.empty());
  const std::string base = (run_->dir / "elevation").string();
  ASSERT_EQ(dorv::WriteFigure(elevation, base, "elevation"), "");
  ASSERT_EQ(dorv::WriteFigure(front, (run_->dir / "front").string(), "front"), "");

  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(base + ".png"), "PNG"));
  // 160 mm at 300 dots per inch.
  EXPECT_EQ(image.width(), 1890);
  EXPECT_EQ(image.size(), dorv::FigureSize(elevation));
  EXPECT_NEAR(image.dotsPerMeterX(), 300 / 0.0254, 1);

  // The bed on both sides of the flow, where no mud surface lies over it.
  double lo = INFINITY, hi = -INFINITY;
  for (std::size_t k : blocks) {
    for (double x : out_->blocks[k].x) {
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
  }
  const PanelFrame frame = dorv::LayoutPanel(elevation, 0, image.size());
  for (double x : {lo - 0.05 * (hi - lo), hi + 0.05 * (hi - lo)}) {
    const QPointF at = frame.ToPixel(x, SteadySlopeAt(x));
    EXPECT_TRUE(PixelIs(image, at, dorv::kBedColour)) << "bed at " << x << " m";
    // Well off the bed, towards the middle of the plot, there is none of its colour.
    const double z = SteadySlopeAt(x);
    const double off = (z > (frame.yMin + frame.yMax) / 2 ? -0.3 : 0.3) * (frame.yMax - frame.yMin);
    const QPointF away = frame.ToPixel(x, z + off);
    ASSERT_TRUE(frame.plot.contains(away));
    EXPECT_FALSE(PixelIs(image, away, dorv::kBedColour, 30)) << "off the bed at " << x;
  }

  QImage frontImage;
  ASSERT_TRUE(frontImage.load(QString::fromStdString((run_->dir / "front.png").string()), "PNG"));
  const PanelFrame location = dorv::LayoutPanel(front, 0, frontImage.size());
  const PanelFrame velocity = dorv::LayoutPanel(front, 1, frontImage.size());
  const QPointF lastLocation = location.ToPixel(front_->time.back(), front_->location.back());
  const QPointF lastVelocity = velocity.ToPixel(front_->time.back(), front_->velocity.back());
  EXPECT_TRUE(PixelIs(frontImage, lastLocation, dorv::SeriesColour(0)));
  EXPECT_TRUE(PixelIs(frontImage, lastVelocity, dorv::SeriesColour(5)));
  // The two panels are one above the other, the location on top.
  EXPECT_LT(location.plot.bottom(), velocity.plot.top());
}

TEST_F(FigureDrawing, SvgIsWellFormedAndEachProfileIsOnePolylineOfItsNodesInsideTheAxes) {
  const std::vector<std::size_t> blocks = dorv::ChooseBlocks(*out_, {});
  ASSERT_EQ(blocks.size(), 5u);
  dorv::Warnings warnings;
  const Figure thickness = dorv::ThicknessFigure(*out_, blocks, warnings);
  const QByteArray svg = dorv::FigureSvg(thickness, "thickness");
  const std::vector<Polyline> lines = Polylines(svg);
  const PanelFrame frame = dorv::LayoutPanel(thickness, 0, dorv::FigureSize(thickness));
  const QRectF inside = frame.plot.adjusted(-0.5, -0.5, 0.5, 0.5);

  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const dorv::ProfileBlock& b = out_->blocks[blocks[k]];
    const QString colour = dorv::SeriesColour(k).name();
    std::vector<const Polyline*> profiles;
    for (const Polyline& p : lines) {
      if (p.stroke == colour && p.points.size() > 2) profiles.push_back(&p);
    }
    ASSERT_EQ(profiles.size(), 1u) << "block at " << b.time << " min";
    const std::vector<QPointF>& pts = profiles[0]->points;
    ASSERT_EQ(pts.size(), 21u);
    for (const QPointF& p : pts) EXPECT_TRUE(inside.contains(p)) << p.x() << "," << p.y();
    EXPECT_NEAR(pts.front().x(), frame.ToPixel(b.x.front(), 0).x(), 0.01);
    EXPECT_NEAR(pts.back().x(), frame.ToPixel(b.x.back(), 0).x(), 0.01);
    if (k == 0) {
      // Time zero: the initial deposit from the header, its crest of 10 m over its middle at 50 m.
      EXPECT_NEAR(pts[10].x(), frame.ToPixel(50, 0).x(), 0.01);
      EXPECT_NEAR(pts[10].y(), frame.ToPixel(50, 10).y(), 0.01);
    } else {
      EXPECT_NEAR(pts[10].y(), frame.ToPixel(b.x[10], b.depth[10]).y(), 0.01);
    }
  }
  // The legend says what the time-zero line shows (wrapped over lines, so only its start).
  EXPECT_NE(svg.indexOf(">0.000 min (initial"), -1);
}

TEST_F(FigureDrawing, MudSurfaceIsTheBedPlusTheThicknessExaggeratedAsAsked) {
  dorv::BedLine bed;
  ASSERT_EQ(dorv::ReadBedLine(run_->Bed().string(), bed), "");
  for (double k : {1.0, 5.0}) {
    dorv::Warnings warnings;
    const Figure f = dorv::ElevationFigure(*out_, bed, {0}, warnings, k);
    ASSERT_EQ(f.panels[0].series.size(), 2u);  // the bed, then time zero
    // Node 11 lies under the crest of the initial deposit: 10 m thick at 50 m.
    const QPointF crest = f.panels[0].series[1].points[10];
    EXPECT_EQ(crest.x(), 50);
    EXPECT_NEAR(crest.y(), SteadySlopeAt(50) + 10 * k, 1e-9);
    bool said = false;
    for (const QString& n : f.notes) said = said || n.contains("exaggerated 5 times");
    EXPECT_EQ(said, k == 5.0);
  }
}

TEST_F(FigureDrawing, ValuesThatAreNotNumbersAreLeftOutAndSaidSo) {
  dorv::OutputSheet sheet = *out_;
  dorv::ProfileBlock& last = sheet.blocks.back();
  last.depth[4] = NAN;
  const std::vector<std::size_t> blocks = {0, sheet.blocks.size() - 1};
  dorv::Warnings warnings;
  const Figure thickness = dorv::ThicknessFigure(sheet, blocks, warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("1 node(s) whose values are not numbers; they are left out"),
            std::string::npos)
      << warnings[0];
  ASSERT_FALSE(thickness.notes.empty());

  std::vector<std::size_t> sizes;
  for (const Polyline& p : Polylines(dorv::FigureSvg(thickness, "t"))) {
    if (p.stroke == dorv::SeriesColour(1).name() && p.points.size() > 2) {
      sizes.push_back(p.points.size());
    }
  }
  // Nodes 1 to 4, then 6 to 21: the line breaks where the value is missing.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 16}));
  const QImage png = QImage::fromData(dorv::FigurePng(thickness), "PNG");
  EXPECT_EQ(png.size(), dorv::FigureSize(thickness));
}

TEST(FigureOfUnsoundRun, ClosingNoteIsOnTheFiguresAndTheRunStillDrawn) {
  SampleRun run;
  dorvtest::MakeRun(run, dorvtest::ThinningMud(), dorvtest::kThinningBed);
  dorv::OutputSheet out;
  dorv::FrontSheet front;
  ASSERT_EQ(dorv::ReadOutputSheet(run.OutSheet().string(), out), "");
  ASSERT_EQ(dorv::ReadFrontSheet(run.FrontSheet().string(), front), "");
  dorv::Warnings warnings;
  const Figure thickness = dorv::ThicknessFigure(out, dorv::ChooseBlocks(out, {}), warnings);
  const Figure frontFigure = dorv::FrontFigure(front, warnings);
  for (const Figure* f : {&thickness, &frontFigure}) {
    bool said = false;
    for (const QString& note : f->notes) {
      said = said || note.startsWith("The run was stopped: Run became unstable at ");
    }
    EXPECT_TRUE(said);
  }
  EXPECT_FALSE(dorv::FigurePng(frontFigure).isEmpty());
}

TEST(FigureOfImplicitRun, ItsSchemeIsNotedAndNoStopIsClaimed) {
  SampleRun run;
  dorvtest::Request request =
      dorvtest::SampleRequest(run.dir, dorvtest::kSteadySlope, dorvtest::SeveralBlocks());
  request.options.scheme = dorv::SchemeVariant::Implicit;
  dorv::QuietHost host;
  run.result = dorvtest::RunCase(request, host, run.ms);
  ASSERT_EQ(run.result.outcome, dorv::RunOutcome::Complete) << run.result.message;
  dorv::FrontSheet front;
  ASSERT_EQ(dorv::ReadFrontSheet(run.FrontSheet().string(), front), "");
  dorv::Warnings warnings;
  const Figure figure = dorv::FrontFigure(front, warnings);
  EXPECT_TRUE(warnings.empty());
  bool scheme = false;
  for (const QString& note : figure.notes) {
    EXPECT_FALSE(note.startsWith("The run was stopped")) << note.toStdString();
    scheme = scheme || note.startsWith("Scheme: implicit yield");
  }
  EXPECT_TRUE(scheme);
}

TEST(RunoutFigure, CasesColouredByOutcomeWithUnsoundAndRefusedMarkedOnTheAxis) {
  dorv::SweepSummary summary;
  ASSERT_EQ(dorv::ParseSweepSummary("case,TauY,outcome,message,runout_m\n"
                                    "a,100,complete,,1600\n"
                                    "b,200,out_of_gas,,1200\n"
                                    "c,300,unsound,\"Run became unstable at 1.0000 min\",700\n"
                                    "d,400,refused,\"txtTauY: not a number\",\n"
                                    "e,500,bed_refused,\"slope.bed: not sequential\",\n",
                                    "s", summary),
            "");
  dorv::Warnings warnings;
  const Figure figure = dorv::RunoutFigure(summary, dorv::RunoutTarget{1500, 100}, warnings);
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(figure.panels.size(), 1u);
  ASSERT_EQ(figure.panels[0].bands.size(), 1u);
  const QImage png = QImage::fromData(dorv::FigurePng(figure), "PNG");
  const PanelFrame frame = dorv::LayoutPanel(figure, 0, png.size());
  EXPECT_TRUE(PixelIs(png, frame.ToPixel(100, 1600), dorv::SeriesColour(0)));
  EXPECT_TRUE(PixelIs(png, frame.ToPixel(200, 1200), dorv::SeriesColour(2)));
  // The unsound case's runout is no result: its cross sits on the axis, not at 700 m.
  const QPointF onAxis(frame.ToPixel(300, 0).x(), frame.plot.bottom());
  EXPECT_TRUE(PixelIs(png, onAxis, dorv::SeriesColour(5)));
  EXPECT_TRUE(PixelIs(png, QPointF(frame.ToPixel(400, 0).x(), frame.plot.bottom()),
                      QColor(0x80, 0x80, 0x80)));
  // A case refused for its bed is drawn as refused, not left out as unknown.
  EXPECT_TRUE(PixelIs(png, QPointF(frame.ToPixel(500, 0).x(), frame.plot.bottom()),
                      QColor(0x80, 0x80, 0x80)));
  // The axis takes in the tolerance band around the observed runout.
  EXPECT_LE(frame.yMin, 1400);
  EXPECT_GE(frame.yMax, 1600);
}

TEST(RunoutFigure, TwoVariedInputsAddAMapOfRunoutOverBoth) {
  dorv::SweepSummary summary;
  ASSERT_EQ(dorv::ParseSweepSummary("case,TauY,HBExp,outcome,runout_m\n"
                                    "a,100,0.5,complete,1600\n"
                                    "b,200,0.5,complete,1400\n"
                                    "c,100,1,complete,1300\n"
                                    "d,200,1,unsound,\n",
                                    "s", summary),
            "");
  dorv::Warnings warnings;
  const Figure figure = dorv::RunoutFigure(summary, std::nullopt, warnings);
  ASSERT_EQ(figure.panels.size(), 3u);
  EXPECT_EQ(figure.panels[0].xTitle, "TauY (Pa)");
  EXPECT_EQ(figure.panels[1].xTitle, QString::fromUtf8("HBExp (–)"));
  const dorv::Panel& map = figure.panels[2];
  EXPECT_EQ(map.xTitle, "TauY (Pa)");
  EXPECT_EQ(map.yTitle, QString::fromUtf8("HBExp (–)"));
  const dorv::Series& complete = map.series[0];
  ASSERT_EQ(complete.points.size(), 3u);
  EXPECT_EQ(complete.points[2], QPointF(100, 1));
  EXPECT_EQ(complete.pointLabels[2], "1300");
  const QImage png = QImage::fromData(dorv::FigurePng(figure), "PNG");
  const PanelFrame mapFrame = dorv::LayoutPanel(figure, 2, png.size());
  EXPECT_TRUE(PixelIs(png, mapFrame.ToPixel(200, 0.5), dorv::SeriesColour(0)));
  EXPECT_TRUE(PixelIs(png, mapFrame.ToPixel(200, 1), dorv::SeriesColour(5)));
}

}  // namespace

namespace {

// An input sampled on a log scale is drawn on a log axis (ticks at 1, 2 and 5 times powers of
// ten, a decade as long as the next), and the cases that fit are ringed where they are drawn.
TEST(RunoutFigure, LogInputsOnLogAxesAndFittingCasesRinged) {
  dorv::SweepSummary summary;
  ASSERT_EQ(dorv::ParseSweepSummary("case,GammaR,TauY,outcome,runout_m\n"
                                    "a,0.1,100,complete,1600\n"
                                    "b,1,200,complete,1400\n"
                                    "c,10,300,complete,1300\n"
                                    "d,100,400,unsound,\n",
                                    "s", summary),
            "");
  dorv::Warnings warnings;
  dorv::SweepMarks marks;
  marks.logInputs = {"GammaR"};
  marks.fitting = {"b", "c"};
  const Figure figure = dorv::RunoutFigure(summary, dorv::RunoutTarget{1350, 70}, warnings, marks);
  ASSERT_EQ(figure.panels.size(), 3u);
  EXPECT_TRUE(figure.panels[0].xLog);
  EXPECT_FALSE(figure.panels[1].xLog);
  EXPECT_TRUE(figure.panels[2].xLog);
  EXPECT_FALSE(figure.panels[2].yLog);
  const QSize size = dorv::FigureSize(figure);
  const PanelFrame frame = dorv::LayoutPanel(figure, 0, size);
  const double x01 = frame.ToPixel(0.1, 0).x(), x1 = frame.ToPixel(1, 0).x(),
               x10 = frame.ToPixel(10, 0).x(), x100 = frame.ToPixel(100, 0).x();
  EXPECT_NEAR(x1 - x01, x10 - x1, 1e-6);
  EXPECT_NEAR(x100 - x10, x10 - x1, 1e-6);
  EXPECT_GE(x01, frame.plot.left());
  EXPECT_LE(x100, frame.plot.right());
  // Over three decades: 1, 2 and 5 of each, within the range.
  const std::vector<double> ticks = frame.XTicks();
  for (double t : {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0})
    EXPECT_NE(std::find(ticks.begin(), ticks.end(), t), ticks.end()) << t;
  const auto ring =
      std::find_if(figure.panels[0].series.begin(), figure.panels[0].series.end(),
                   [](const dorv::Series& s) { return s.marker == dorv::Marker::Ring; });
  ASSERT_NE(ring, figure.panels[0].series.end());
  EXPECT_EQ(ring->label, "fits the target (2)");
  ASSERT_EQ(ring->points.size(), 2u);
  EXPECT_EQ(ring->points[0], QPointF(1, 1400));
  EXPECT_EQ(ring->points[1], QPointF(10, 1300));
  // Drawn in black around each fitting disc, outside the disc itself.
  const QImage png = QImage::fromData(dorv::FigurePng(figure), "PNG");
  const QPointF at = frame.ToPixel(1, 1400);
  const double r = 1.9 * dorv::kFigureDpi / 25.4;
  bool ringed = false;
  for (double dy = -3; dy <= 3 && !ringed; ++dy)
    ringed = PixelIs(png, at + QPointF(r, dy), Qt::black, 60);
  EXPECT_TRUE(ringed);
  EXPECT_TRUE(PixelIs(png, at, dorv::SeriesColour(0)));
  // The map panel: GammaR across on its log axis, TauY up on a linear one.
  const PanelFrame map = dorv::LayoutPanel(figure, 2, size);
  EXPECT_TRUE(map.xLog);
  EXPECT_FALSE(map.yLog);
  EXPECT_NEAR(map.ToPixel(1, 0).x() - map.ToPixel(0.1, 0).x(),
              map.ToPixel(100, 0).x() - map.ToPixel(10, 0).x(), 1e-6);
}

}  // namespace

// front.csv's hydroplaning column, read back: the front is marked at the rows where the head
// hydroplaned and a third panel draws the head's length; a table without the column (a run
// without the option) or no table gives nothing to draw.
TEST(FigureOfHydroplaningRun, TheFrontIsMarkedWhereTheHeadHydroplanedAndItsLengthDrawn) {
  SampleRun run;
  const fs::path table = run.dir.path() / "front.csv";
  dorvtest::WriteFile(table,
                      "time_min,front_m,front_velocity_ms,row,nominal_time_min,"
                      "hydroplaning_length_m\n0,100,0,0,0,0\n0.05,107,5,1,0.05,12.5\n"
                      "0.1,129,9,2,0.1,30\n0.15,160,11,3,0.15,0\n");
  dorv::HydroplaningRows rows;
  std::string fault;
  ASSERT_TRUE(dorv::ReadHydroplaningRows(table.string(), rows, fault));
  EXPECT_EQ(fault, "");
  EXPECT_EQ(rows.length, (std::vector<double>{0, 12.5, 30, 0}));
  dorv::FrontSheet front;
  front.time = {0, 0.05, 0.1, 0.15};
  front.location = {100, 107, 129, 160};
  front.velocity = {0, 5, 9, 11};
  dorv::Warnings warnings;
  const Figure figure = dorv::FrontFigure(front, warnings, &rows);
  ASSERT_EQ(figure.panels.size(), 3u);
  ASSERT_EQ(figure.panels[0].series.size(), 2u);
  const std::vector<QPointF> marked = figure.panels[0].series[1].points;
  EXPECT_EQ(marked, (std::vector<QPointF>{{0.05, 107}, {0.1, 129}}));
  EXPECT_EQ(figure.panels[2].series[0].points.size(), 4u);
  EXPECT_EQ(figure.panels[2].series[0].points[2], QPointF(0.1, 30));
  EXPECT_FALSE(dorv::FigurePng(figure).isEmpty());
  EXPECT_EQ(dorv::FrontFigure(front, warnings).panels.size(), 2u);

  dorvtest::WriteFile(table,
                      "time_min,front_m,front_velocity_ms,row,nominal_time_min\n0,1,0,0,0\n");
  EXPECT_FALSE(dorv::ReadHydroplaningRows(table.string(), rows, fault));
  EXPECT_FALSE(dorv::ReadHydroplaningRows((run.dir.path() / "none.csv").string(), rows, fault));
}

// The output form on its own: its layout in twips, the graph drawing and the readouts.
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QToolTip>
#include <cmath>
#include <limits>
#include <map>

#include "DesktopTestSupport.h"
#include "results/GraphScale.h"
#include "ui/GraphBox.h"
#include "ui/TextBoxes.h"
#include "ui/frmOutput.h"

namespace dorvtest {
namespace {

using dorv::ui::frmOutput;
using dorv::ui::GraphBox;
using OutputFormTest = DesktopTest;

// A deposit of five nodes along 0..100 m, thickest in the middle.
void FiveNodes(dorv::ModelState& ms) {
  ms.NMax = 5;
  ms.XNode.Create(5);
  ms.DNode.Create(5);
  ms.Uavg.Create(5);
  const double x[] = {0, 25, 50, 75, 100}, d[] = {1, 4, 8, 4, 1};
  for (int i = 1; i <= 5; ++i) ms.XNode[i] = x[i - 1], ms.DNode[i] = d[i - 1];
  ms.EndTime = 1;
}

// The five nodes' graph: 1 graph unit per m along, 10 per m of thickness.
dorv::GraphAxes FiveNodeAxes() {
  dorv::GraphAxes axes;
  axes.scale = {0, 1, 10};
  return axes;
}

int RedPixelsInColumn(const QImage& img, int x) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    if (img.pixelColor(x, y) == QColor(255, 0, 0)) ++n;
  return n;
}

TEST_F(OutputFormTest, PlacesItsPartsAtTheirTwipPositions) {
  frmOutput out(nullptr);
  EXPECT_EQ(out.windowTitle(), "DORV...Output");
  EXPECT_EQ(out.size(), QSize(792, 573));  // 11880 x 8595 twips
  struct Part {
    const char* name;
    QRect px;  // twips / 15, rounded
  } parts[] = {
      {"picGraphBox", QRect(7, 17, 778, 301)},  // as far from the right edge as from the left
      {"txtTotalTime", QRect(42, 376, 170, 28)}, {"txtFrontLoc", QRect(306, 377, 170, 28)},
      {"txtFrontVel", QRect(572, 377, 170, 28)}, {"txtProgStat", QRect(41, 490, 399, 28)},
      {"cmdReturn", QRect(497, 478, 107, 52)},   {"cmdExit", QRect(636, 479, 107, 52)},
  };
  for (const auto& p : parts) EXPECT_EQ(Find<QWidget>(&out, p.name)->geometry(), p.px) << p.name;

  const std::pair<const char*, const char*> captions[] = {
      {"lblTotalTime", "Simulation Time (min)"},
      {"lblFrontLoc", "Front Location (m)"},
      {"lblFrontVel", "Front Velocity (m/s)"},
      {"lblProgStat", "Program Status"},
      {"lblYAxis1", "Thickness"},
      {"lblYAxis2", "(m)"},
      {"lblXAxis", "Distance (m)"},
  };
  for (const auto& [name, text] : captions) EXPECT_EQ(Find<QLabel>(&out, name)->text(), text);
  EXPECT_EQ(Find<QPushButton>(&out, "cmdReturn")->text(), "Return to Input Form");
  EXPECT_EQ(Find<QPushButton>(&out, "cmdExit")->text(), "Exit");
  EXPECT_EQ(Box(&out, "txtProgStat")->text(), "Setting up model...");
  for (const char* name : {"txtTotalTime", "txtFrontLoc", "txtFrontVel", "txtProgStat"})
    EXPECT_FALSE(Box(&out, name)->isEnabled()) << name;

  // Tick labels as control arrays: index 0..10, placed left to right and bottom to top.
  auto* graph = Find<GraphBox>(&out, "picGraphBox");
  for (int i = 0; i <= 10; ++i) {
    EXPECT_EQ(graph->XLabel(i)->objectName(), "xtmlab");
    EXPECT_EQ(graph->XLabel(i)->property("index").toInt(), i);
    EXPECT_EQ(graph->YLabel(i)->property("index").toInt(), i);
  }
  EXPECT_EQ(graph->XLabel(10)->geometry().left() - graph->frameWidth(), 723);  // 10845 twips
  EXPECT_EQ(graph->YLabel(10)->geometry().top() - graph->frameWidth(), 26);    // 395 twips
  for (const char* line : {"yaxis", "xaxis", "htm1", "htm10", "vtm1", "vtm10"})
    EXPECT_NE(graph->findChild<QWidget*>(line), nullptr) << line;
}

TEST_F(OutputFormTest, GraphUnitsMapToPixelsInsideTheBorder) {
  // 102.2617 and 32.90008 twips per unit, 15 twips to the pixel.
  const QPointF origin = GraphBox::ToPixels(0, 0);
  EXPECT_NEAR(origin.x(), 68.17447, 1e-5);
  EXPECT_NEAR(origin.y(), 252.2339, 1e-4);
  const QPointF corner = GraphBox::ToPixels(100, 100);
  EXPECT_NEAR(corner.x(), 749.91913, 1e-4);  // the end of the x axis, 11249 twips
  EXPECT_NEAR(corner.y(), 32.90008, 1e-5);
}

TEST_F(OutputFormTest, ProfileIsReplacedUntilTheEndTimeThenStays) {
  frmOutput out(nullptr);
  auto* graph = Find<GraphBox>(&out, "picGraphBox");
  dorv::ModelState ms;
  FiveNodes(ms);
  dorv::GraphAxes axes = FiveNodeAxes();
  static const char* const xs[11] = {"0",  "10", "20", "30", "40", "50",
                                     "60", "70", "80", "90", "100"};
  for (int i = 0; i <= 10; ++i) {
    axes.xLabels[i] = xs[i];
    axes.yLabels[i] = "y";
  }
  axes.bedMarkersU = {10, 60};
  out.SetupGraph(ms, axes);
  EXPECT_EQ(graph->XLabel(7)->text(), "70");

  ASSERT_EQ(graph->PersistentStrokes().size(), 2u);
  for (const auto& s : graph->PersistentStrokes()) {
    EXPECT_EQ(s.colour, QColor(0, 255, 0));
    EXPECT_EQ(s.width, 1);
    EXPECT_EQ(s.points[1] - s.points[0], QPointF(0, 2));
  }
  EXPECT_EQ(graph->PenWidth(), 2);
  EXPECT_FALSE(graph->Persistent());

  ms.TotalTime = 0.5;
  out.PlotProfile(ms);
  ms.DNode[3] = 9;
  out.PlotProfile(ms);
  ASSERT_NE(graph->TransientStroke(), nullptr);
  const auto& profile = *graph->TransientStroke();
  EXPECT_EQ(profile.colour, QColor(255, 0, 0));
  EXPECT_EQ(profile.width, 2);
  // Tail and front on the axis, the inner nodes at their thickness.
  ASSERT_EQ(profile.points.size(), 5u);
  EXPECT_EQ(profile.points[0], QPointF(0, 0));
  EXPECT_EQ(profile.points[2], QPointF(50, 90));
  EXPECT_EQ(profile.points[4], QPointF(100, 0));
  EXPECT_EQ(graph->PersistentStrokes().size(), 2u);

  ms.TotalTime = 1;
  out.PlotProfile(ms);
  EXPECT_EQ(graph->TransientStroke(), nullptr);
  EXPECT_EQ(graph->PersistentStrokes().size(), 3u);

  // A second run on the same form starts from an empty graph and a thin pen.
  out.SetupGraph(ms, axes);
  EXPECT_EQ(graph->PersistentStrokes().size(), 2u);
  EXPECT_FALSE(graph->Persistent());
}

TEST_F(OutputFormTest, ProfileBeyondTheAxesIsClippedAtTheAreaEdge) {
  frmOutput out(nullptr);
  auto* graph = Find<GraphBox>(&out, "picGraphBox");
  dorv::ModelState ms;
  FiveNodes(ms);
  ms.XNode[5] = 200;  // u = 200, far right of the area
  out.SetupGraph(ms, FiveNodeAxes());
  out.PlotProfile(ms);
  const QImage img = graph->grab().toImage();
  // The red line from (75, 40) down to (200, 0) crosses the right edge, which holds it.
  EXPECT_GT(RedPixelsInColumn(img, img.width() - 2), 0);
  EXPECT_EQ(RedPixelsInColumn(img, img.width() - 1), 0);  // the border itself
  // Left of the tail nothing red.
  EXPECT_EQ(RedPixelsInColumn(img, 40), 0);
}

TEST_F(OutputFormTest, ProfileIsClippedToThePlotArea) {
  frmOutput out(nullptr);
  out.show();
  auto* graph = Find<GraphBox>(&out, "picGraphBox");
  dorv::ModelState ms;
  FiveNodes(ms);
  // The tail slid 30 m left of the plot's left end, a node dipped below the axis.
  ms.XNode[1] = -30;
  ms.XNode[2] = -10;
  ms.DNode[3] = -5;
  out.SetupGraph(ms, FiveNodeAxes());
  out.PlotProfile(ms);
  const QImage img = graph->grab().toImage();
  const int in = graph->frameWidth();
  const QPointF origin = GraphBox::ToPixels(0, 0);
  int redLeft = 0, redBelow = 0, redInside = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      if (img.pixelColor(x, y) != QColor(255, 0, 0)) continue;
      const double px = x - in, py = y - in;
      if (px < origin.x() - 1) ++redLeft;        // over the thickness labels
      else if (py > origin.y() + 3) ++redBelow;  // over the distance labels
      else ++redInside;
    }
  }
  EXPECT_EQ(redLeft, 0);
  EXPECT_EQ(redBelow, 0);
  EXPECT_GT(redInside, 100);
  // The graph keeps a margin from the window's right edge as from its left.
  EXPECT_EQ(out.width() - graph->geometry().right() - 1, graph->geometry().left());
}

TEST_F(OutputFormTest, LongStatusShowsItsBeginningWithTheWholeTextAtHand) {
  frmOutput out(nullptr);
  out.show();
  auto* status = Find<dorv::ui::ElidedBox>(&out, "txtProgStat");
  ASSERT_NE(status, nullptr);
  const std::string unsound =
      "Run became unstable at 12.3456 min: a node overtook its neighbour or a value is no longer "
      "a finite number.  A smaller time step (try Calculate Time Step) or more nodes is the usual "
      "remedy.";
  out.ShowStatus(unsound);
  EXPECT_EQ(status->text().toStdString(), unsound);  // the text itself is whole
  const QString shown = status->DisplayedText();
  EXPECT_TRUE(shown.startsWith("Run became unstable at 12.3456 min")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
  EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), dorv::ui::TextRoom(status));
  EXPECT_EQ(status->toolTip().toStdString(), unsound);
  EXPECT_FALSE(status->isEnabled());
  // The tool tip comes up over the disabled box as over any other.
  QHelpEvent hover(QEvent::ToolTip, status->rect().center(),
                   status->mapToGlobal(status->rect().center()));
  QApplication::sendEvent(status, &hover);
  EXPECT_EQ(QToolTip::text().toStdString(), unsound);
  QToolTip::hideText();

  for (const char* text :
       {"Calculations complete. Return or Exit", "Ran out of gas.  Return or Exit.",
        "Running Herschel-Bulkley Model..."}) {
    out.ShowStatus(text);
    EXPECT_EQ(status->DisplayedText(), text);
    EXPECT_TRUE(status->toolTip().isEmpty());
  }
}

TEST_F(OutputFormTest, NumericModeShowsTheReadoutsWithoutAHole) {
  frmOutput out(nullptr);
  const QSize graphical = out.size();
  std::map<QString, QRect> designed;
  for (QWidget* w : out.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    designed[w->objectName()] = w->geometry();

  out.PrepareRun(false);
  out.HideGraph();
  EXPECT_FALSE(Find<GraphBox>(&out, "picGraphBox")->isVisible());
  EXPECT_EQ(out.width(), graphical.width());
  EXPECT_LT(out.height(), graphical.height() / 2);
  int top = out.height(), bottom = 0;
  for (QWidget* w : out.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!w->isVisible()) continue;
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_TRUE(out.rect().contains(w->geometry()));
    // Everything moved up together, so the readouts keep their order and spacing.
    EXPECT_EQ(w->geometry().topLeft() - designed[w->objectName()].topLeft(),
              QPoint(0, out.height() - graphical.height()));
    top = std::min(top, w->geometry().top());
    bottom = std::max(bottom, w->geometry().bottom());
  }
  EXPECT_LE(top, designed["picGraphBox"].top());  // nothing empty above the readouts
  EXPECT_LE(out.height() - bottom, graphical.height() - designed["cmdReturn"].bottom());

  // The next graphical run gets the graph back where it was.
  out.PrepareRun(true);
  EXPECT_EQ(out.size(), graphical);
  for (QWidget* w : out.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    EXPECT_EQ(w->geometry(), designed[w->objectName()]) << w->objectName().toStdString();
  EXPECT_TRUE(Find<GraphBox>(&out, "picGraphBox")->isVisible());
}

TEST_F(OutputFormTest, ReadoutsShowFourDecimalsAndNoNaN) {
  frmOutput out(nullptr);
  dorv::ModelState ms;
  FiveNodes(ms);
  struct Case {
    double time, front, velocity;
    const char *timeText, *frontText, *velocityText;
    int progress;  // of 1000
  } cases[] = {
      {0.25, 1234.56789, -0.25, "0.2500", "1234.5679", "-0.2500", 250},
      {1, 99.99996, std::numeric_limits<double>::quiet_NaN(), "1.0000", "100.0000", "n/a", 1000},
      {0, std::numeric_limits<double>::infinity(), 2.5, "0.0000", "n/a", "2.5000", 0},
  };
  for (const auto& c : cases) {
    ms.TotalTime = c.time;
    ms.XNode[5] = c.front;
    ms.Uavg[5] = c.velocity;
    out.ShowReadouts(ms);
    EXPECT_EQ(Box(&out, "txtTotalTime")->text(), c.timeText);
    EXPECT_EQ(Box(&out, "txtFrontLoc")->text(), c.frontText);
    EXPECT_EQ(Box(&out, "txtFrontVel")->text(), c.velocityText);
    EXPECT_EQ(Find<QProgressBar>(&out, "progressRun")->value(), c.progress);
  }
}

}  // namespace
}  // namespace dorvtest

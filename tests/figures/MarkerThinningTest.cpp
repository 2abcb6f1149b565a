// Markers of a series that fall on one spot are drawn once: a figure of a million cases is as
// large as what can be seen of it, and markers apart are each drawn.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <vector>

#include "figures/Figure.h"
#include "figures/FiguresTestSupport.h"

namespace {

using dorv::Figure;

Figure Scatter(const std::vector<QPointF>& points) {
  dorv::Series s;
  s.colour = dorv::SeriesColour(0);
  s.marker = dorv::Marker::Disc;
  s.line = false;
  s.points = points;
  for (const QPointF& p : points) s.pointLabels.push_back(QString::number(p.y()));
  dorv::Panel panel;
  panel.padded = true;
  panel.series.push_back(std::move(s));
  // The corners fix the axes, whatever the points between them.
  dorv::Series corners;
  corners.line = false;
  corners.marker = dorv::Marker::Dot;
  corners.colour = dorv::SeriesColour(1);
  corners.points = {QPointF(0, 0), QPointF(100, 100)};
  panel.series.push_back(std::move(corners));
  Figure f;
  f.panels.push_back(std::move(panel));
  return f;
}

TEST(MarkerThinning, MarkersOnOneSpotAreDrawnOnceMarkersApartEach) {
  const std::vector<QPointF> once = {QPointF(20, 30), QPointF(70, 60)};
  std::vector<QPointF> many;
  for (int k = 0; k < 10000; ++k) many.push_back(once[static_cast<std::size_t>(k % 2)]);
  const QByteArray drawnOnce = dorv::FigureSvg(Scatter(once), "t");
  EXPECT_EQ(dorv::FigureSvg(Scatter(many), "t"), drawnOnce);
  const QImage png = QImage::fromData(dorv::FigurePng(Scatter(many)), "PNG");
  const dorv::PanelFrame frame = dorv::LayoutPanel(Scatter(many), 0, png.size());
  for (const QPointF& p : once) {
    EXPECT_TRUE(dorvtest::PixelIs(png, frame.ToPixel(p.x(), p.y()), dorv::SeriesColour(0)));
  }

  // Markers some of their width apart, with their labels, are all there.
  std::vector<QPointF> apart;
  for (int k = 0; k < 20; ++k) apart.emplace_back(5 * k, 40 + 0.5 * k);
  const QByteArray all = dorv::FigureSvg(Scatter(apart), "t");
  EXPECT_EQ(all.count("<circle") - drawnOnce.count("<circle"), 20 - 2);
  for (const QPointF& p : apart) {
    EXPECT_NE(all.indexOf(">" + QString::number(p.y()).toUtf8() + "</text>"), -1) << p.y();
  }
}

// Beyond a few thousand, a series is a cloud: a marker is left out only where one drawn covers
// its centre, so every case still lies under a disc, and the SVG holds one group of discs, not
// a group each. A series of a few thousand markers is drawn as one of a few.
TEST(MarkerThinning, ACloudKeepsEveryPointUnderADrawnDiscInOneGroup) {
  std::vector<QPointF> cloud;
  for (int k = 0; k < 20000; ++k) {
    cloud.emplace_back(40 + (k * 7919 % 20000) / 1000.0, 40 + (k * 104729 % 20011) / 1000.55);
  }
  Figure f = Scatter(cloud);
  f.panels[0].series[0].pointLabels.clear();
  const QByteArray svg = dorv::FigureSvg(f, "t");
  const dorv::PanelFrame frame = dorv::LayoutPanel(f, 0, dorv::FigureSize(f));
  std::vector<QPointF> centres;
  const QByteArray open = "<circle cx=\"";
  for (qsizetype at = svg.indexOf(open); at != -1; at = svg.indexOf(open, at + 1)) {
    const qsizetype cy = svg.indexOf("cy=\"", at), r = svg.indexOf("r=\"", cy);
    centres.emplace_back(svg.mid(at + open.size(), cy - at - open.size() - 2).toDouble(),
                         svg.mid(cy + 4, r - cy - 6).toDouble());
  }
  // The two corner dots are circles too.
  ASSERT_GT(centres.size(), 100u);
  EXPECT_LT(centres.size(), cloud.size() / 4);
  EXPECT_LT(svg.count("<g "), 200);
  // A disc's radius, 1 mm at 300 dpi, and a hair for the SVG's rounding of positions.
  const double radius = 300 / 25.4 + 0.01;
  for (const QPointF& p : cloud) {
    const QPointF at = frame.ToPixel(p.x(), p.y());
    const bool covered = std::any_of(centres.begin(), centres.end(), [&](const QPointF& c) {
      return std::hypot(c.x() - at.x(), c.y() - at.y()) <= radius;
    });
    ASSERT_TRUE(covered) << p.x() << ", " << p.y();
  }

  // Up to the threshold, each marker keeps its own group as before.
  const std::vector<QPointF> few(cloud.begin(), cloud.begin() + 5000);
  const QByteArray fewSvg = dorv::FigureSvg(Scatter(few), "t");
  EXPECT_GT(fewSvg.count("<g "), fewSvg.count("<circle") - 10);
}

}  // namespace

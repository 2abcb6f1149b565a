// Markers of a series that fall on one spot are drawn once: a figure of a million cases is as
// large as what can be seen of it, and markers apart are each drawn.

#include <gtest/gtest.h>

#include <QImage>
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

}  // namespace

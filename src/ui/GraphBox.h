#pragma once
// The output form's drawing area `picGraphBox`: the axes, their tick labels, the bed markers and
// the thickness profile, all drawn in graph units (u along the path, v upwards).

#include <QColor>
#include <QFrame>
#include <QPointF>
#include <QRect>
#include <utility>
#include <vector>

class QLabel;

namespace dorv::ui {

class GraphBox : public QFrame {
  Q_OBJECT
 public:
  explicit GraphBox(QWidget* parent = nullptr);

  // Pixels inside the border for a point in graph units.
  static QPointF ToPixels(double u, double v);

  // Back to an empty graph: no markers, no profile, transient drawing, pen one pixel wide.
  void ClearAll();
  // What is drawn while persistent stays through repaints and through ClearProfile.
  void SetPersistent(bool persistent) { persistent_ = persistent; }
  bool Persistent() const { return persistent_; }
  void SetPenWidth(int px) { penWidth_ = px; }
  int PenWidth() const { return penWidth_; }

  // A straight line in graph units with the current pen width; kept only while persistent.
  void DrawLine(double u1, double v1, double u2, double v2, const QColor& colour);
  // A polyline in graph units with the current pen width. While transient it replaces the earlier
  // transient polyline, reusing its storage.
  void DrawPolyline(const std::vector<std::pair<double, double>>& points, const QColor& colour);
  // Removes whatever was drawn while transient.
  void ClearProfile();

  QLabel* XLabel(int i) const { return xtmlab_[i]; }
  QLabel* YLabel(int i) const { return ytmlab_[i]; }

  struct Stroke {
    std::vector<QPointF> points;  // graph units
    QColor colour;
    int width = 1;
  };
  const std::vector<Stroke>& PersistentStrokes() const { return persistentStrokes_; }
  // The transient polyline, or nullptr when none is shown.
  const Stroke* TransientStroke() const { return transientShown_ ? &transient_ : nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Right of the thickness axis, above the distance axis, up to the area's top and right edges;
  // in coordinates inside the border.
  QRect PlotArea() const;
  // The widget's pixels that a stroke can touch.
  QRect Covered(const Stroke& s) const;

  QLabel* xtmlab_[11] = {};
  QLabel* ytmlab_[11] = {};
  std::vector<Stroke> persistentStrokes_;
  Stroke transient_;
  bool transientShown_ = false;
  bool persistent_ = false;
  int penWidth_ = 1;
};

}  // namespace dorv::ui

// The graph kept as a picture: what the PNG and the SVG show is what the graph shows.
#include <QAction>
#include <QFile>
#include <QImage>
#include <QXmlStreamReader>

#include "DesktopTestSupport.h"
#include "ui/GraphBox.h"
#include "ui/frmInput.h"
#include "ui/frmOutput.h"

namespace dorvtest {
namespace {

using dorv::ui::frmInput;
using dorv::ui::frmOutput;
using dorv::ui::GraphBox;

class GraphSaveTest : public DesktopTest {
 protected:
  // A whole graphical run from the input form; its output form stays open with the last profile.
  frmOutput* RunToTheEnd(frmInput* in) {
    FillRunnableInputs(in);
    Click(in, "cmdRunDorv");
    return in->Output();
  }
};

bool Reddish(QRgb c) { return qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110; }

TEST_F(GraphSaveTest, PngAtTheChosenScaleShowsTheProfileWhereTheGraphDrawsIt) {
  frmInput* in = NewInputForm();
  frmOutput* out = RunToTheEnd(in);
  ASSERT_NE(out, nullptr);
  auto* graph = Find<GraphBox>(out, "picGraphBox");
  ASSERT_FALSE(graph->PersistentStrokes().empty());
  const GraphBox::Stroke& profile = graph->PersistentStrokes().back();
  ASSERT_GE(profile.points.size(), 3u);

  const QString path = Path("graph.png");
  ASSERT_EQ(out->SaveGraph(path, 3), "");
  QImage png(path);
  ASSERT_FALSE(png.isNull());
  EXPECT_EQ(png.size(), graph->size() * 3);
  // The deepest point of the final profile, in the picture's pixels.
  const QPointF* top = &profile.points[0];
  for (const QPointF& p : profile.points)
    if (p.y() > top->y()) top = &p;
  const QPointF at = (GraphBox::ToPixels(top->x(), top->y()) + graph->contentsRect().topLeft()) * 3;
  bool found = false;
  for (int dx = -6; dx <= 6 && !found; ++dx)
    for (int dy = -6; dy <= 6 && !found; ++dy)
      found = Reddish(png.pixel(qBound(0, int(at.x()) + dx, png.width() - 1),
                                qBound(0, int(at.y()) + dy, png.height() - 1)));
  EXPECT_TRUE(found) << "no profile colour near " << at.x() << ", " << at.y();
  // Far above the deposit there is no profile.
  EXPECT_FALSE(Reddish(png.pixel(int(at.x()), 3 * 3)));
  delete in;
}

TEST_F(GraphSaveTest, SvgIsWellFormedAndHoldsTheDrawing) {
  frmInput* in = NewInputForm();
  frmOutput* out = RunToTheEnd(in);
  ASSERT_NE(out, nullptr);
  const QString path = Path("graph.svg");
  ASSERT_EQ(out->SaveGraph(path, 1), "");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&f);
  int drawn = 0;
  QStringList texts;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && (xml.name() == u"path" || xml.name() == u"polyline")) ++drawn;
    if (xml.isCharacters() && !xml.isWhitespace()) texts << xml.text().toString().trimmed();
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_GT(drawn, 10);  // the profile's segments and the bed markers
  // The tick labels are drawn too.
  auto* graph = Find<GraphBox>(out, "picGraphBox");
  EXPECT_TRUE(texts.contains(graph->XLabel(10)->text())) << texts.join("|").toStdString();
  delete in;
}

TEST_F(GraphSaveTest, OfferedOnTheGraphsMenuAndByTheSaveShortcutAndFailsCleanly) {
  frmInput* in = NewInputForm();
  frmOutput* out = RunToTheEnd(in);
  ASSERT_NE(out, nullptr);
  auto* graph = Find<GraphBox>(out, "picGraphBox");
  EXPECT_EQ(graph->contextMenuPolicy(), Qt::ActionsContextMenu);
  ASSERT_EQ(graph->actions().size(), 1);
  QAction* save = graph->actions().front();
  EXPECT_EQ(save->text(), "Save graph as PNG/SVG...");
  EXPECT_EQ(save->shortcut(), QKeySequence(QKeySequence::Save));
  EXPECT_TRUE(out->actions().contains(save));
  // A folder that does not exist: a message, and no file anywhere.
  const QString problem = out->SaveGraph(Path("missing/graph.png"), 2);
  EXPECT_FALSE(problem.isEmpty());
  EXPECT_FALSE(QFile::exists(Path("missing")));
  delete in;
}

}  // namespace
}  // namespace dorvtest

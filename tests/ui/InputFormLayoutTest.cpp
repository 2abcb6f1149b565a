// What a user sees of the input form however small it is made, the path boxes, Enter on the
// buttons and the time step calculator's note.
#include <QGroupBox>
#include <QSignalSpy>
#include <QStyle>

#include "DesktopTestSupport.h"
#include "ui/TextBoxes.h"
#include "ui/frmIntro.h"

namespace dorvtest {
namespace {

using dorv::ui::ElidedBox;
using dorv::ui::frmInput;
class InputFormLayoutTest : public DesktopTest {
 protected:
  // Values as long as a user types them: four-digit densities, a seven-decimal time step, the
  // default file names and output folder.
  static void FillTypicalValues(frmInput* in);
};

void InputFormLayoutTest::FillTypicalValues(frmInput* in) {
  const std::pair<const char*, const char*> texts[] = {
      {"txtXTail", "-1250.5"},       {"txtInitLen", "1600"},
      {"txtDmax", "12.75"},          {"txtGammaR", "0.0005"},
      {"txtHBExp", "0.35"},          {"txtTauY", "1250"},
      {"txtRhoMud", "1600"},         {"txtrhoambient", "1027.5"},
      {"txtArtVisc", "0.005"},       {"txtNodes", "2001"},
      {"txtDeltaT", ".0004284"},     {"txtEndTime", "1440"},
      {"txtOutFile", "outfile.csv"}, {"txtFrontFile", "frntfile.csv"},
      {"txtWriteOutPeriod", "0.25"}, {"txtOutPath", "c:\\dorv\\data"},
  };
  for (const auto& [name, text] : texts) Box(in, name)->setText(text);
}

// The form as small as it lets itself be made.
void ShrinkToTheLimit(frmInput* in) {
  in->resize(1, 1);
  QCoreApplication::processEvents();
}

void ExpectInside(const QWidget* child, const QRect& area, const char* where) {
  EXPECT_TRUE(area.contains(child->geometry()))
      << child->objectName().toStdString() << " " << where;
}

// Every caption whole: the text's width within the control's own room for it.
void ExpectCaptionWhole(const QWidget* w) {
  const QString name = w->objectName();
  SCOPED_TRACE(name.toStdString());
  if (const auto* caption = qobject_cast<const dorv::ui::TwoLineCaption*>(w)) {
    const QRect needed = caption->fontMetrics().boundingRect(
        QRect(0, 0, caption->contentsRect().width(), 1000), Qt::TextWordWrap, caption->text());
    EXPECT_LE(needed.height(), caption->contentsRect().height());
    const int oneLine = caption->fontMetrics()
                            .boundingRect(QRect(0, 0, 1000, 1000), Qt::TextWordWrap, "Output")
                            .height();
    EXPECT_LE(needed.height(), 2 * oneLine);  // two lines at most
  } else if (const auto* label = qobject_cast<const QLabel*>(w)) {
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
    EXPECT_GE(label->height(), label->fontMetrics().height());
  } else if (const auto* box = qobject_cast<const QLineEdit*>(w)) {
    if (qobject_cast<const ElidedBox*>(box)) {
      // A path shows its beginning and end; the default folder must still show whole.
      EXPECT_EQ(static_cast<const ElidedBox*>(box)->DisplayedText(), box->text());
    }
    EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), dorv::ui::TextRoom(box))
        << box->text().toStdString();
    EXPECT_GE(box->height(), box->minimumSizeHint().height());
  } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
    EXPECT_GE(button->width(), button->sizeHint().width());
    EXPECT_GE(button->height(), button->sizeHint().height());
  }
}

TEST_F(InputFormLayoutTest, AtItsSmallestEveryControlIsWholeAndInsideItsFrame) {
  frmInput* in = NewInputForm();
  FillTypicalValues(in);
  for (const char* rheology : {"optHB", "optBilinear"}) {
    SCOPED_TRACE(rheology);
    Click(in, rheology);  // the Bilinear captions are the longer ones
    ShrinkToTheLimit(in);
    EXPECT_EQ(in->size(), in->minimumSize());
    EXPECT_GT(in->minimumWidth(), 0);

    const QList<QGroupBox*> frames = in->findChildren<QGroupBox*>();
    ASSERT_EQ(frames.size(), 6);  // four groups, two option frames
    for (const QGroupBox* frame : frames) {
      SCOPED_TRACE(frame->objectName().toStdString());
      EXPECT_LE(frame->fontMetrics().horizontalAdvance(frame->title()), frame->width());
      ExpectInside(frame, frame->parentWidget()->rect(), "parent");
      // Below the frame's caption and inside its border.
      const QRect inner = frame->contentsRect();
      for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisibleTo(in)) continue;
        ExpectInside(child, inner, "frame");
        ExpectCaptionWhole(child);
      }
    }
    for (const char* name : {"cmdRunDorv", "cmdExit"}) {
      ExpectInside(Find<QWidget>(in, name), in->rect(), "form");
      ExpectCaptionWhole(Find<QWidget>(in, name));
    }
  }
}

TEST_F(InputFormLayoutTest, PathBoxShowsBothEndsOfALongPathAndKeepsItAsTyped) {
  frmInput* in = NewInputForm();  // at the size it opens with
  QCoreApplication::processEvents();
  const QString typed = "/home/researcher/projects/turbidites/2024/ui/src/run/results";
  for (const char* name : {"txtOutPath", "txtBedFile"}) {
    SCOPED_TRACE(name);
    auto* box = Find<ElidedBox>(in, name);
    ASSERT_NE(box, nullptr);
    box->setText(typed);
    Box(in, "txtXTail")->setFocus();
    EXPECT_FALSE(box->hasFocus());

    const QString shown = box->DisplayedText();
    EXPECT_TRUE(box->Elided());
    EXPECT_TRUE(shown.startsWith("/home/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/results")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_LE(box->fontMetrics().horizontalAdvance(shown), dorv::ui::TextRoom(box));
    EXPECT_EQ(box->text(), typed);
    EXPECT_EQ(box->toolTip(), typed);

    // Editing works on the whole text.
    box->setFocus();
    EXPECT_EQ(box->DisplayedText(), typed);
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, "2");
    EXPECT_EQ(box->text(), typed + "2");
    box->setText(typed);

    // What fits is shown as it is, without a tool tip.
    box->setText("c:\\dorv\\data");
    Box(in, "txtXTail")->setFocus();
    EXPECT_FALSE(box->Elided());
    EXPECT_TRUE(box->toolTip().isEmpty());
    box->setText(typed);
  }
  // A drive path is cut the same way, between its folder names.
  auto* outPath = Find<ElidedBox>(in, "txtOutPath");
  outPath->setText("c:\\dorv\\data\\projects\\slide-2024\\results");
  const QString drive = outPath->DisplayedText();
  EXPECT_TRUE(drive.startsWith(QString("c:\\dorv\\") + QChar(0x2026) + "\\"))
      << drive.toStdString();
  EXPECT_TRUE(drive.endsWith("\\results")) << drive.toStdString();
  outPath->setText(typed);

  const dorv::InputTexts texts = in->Texts();
  EXPECT_EQ(texts.OutPath, typed.toStdString());
  EXPECT_EQ(texts.BedFile, typed.toStdString());
  in->SaveParam();
  EXPECT_TRUE(ReadBytes(kParamFile()).contains(typed.toUtf8()));
}

TEST_F(InputFormLayoutTest, ElidedPathIsPaintedAsTheBoxWouldPaintItsShortenedText) {
  frmInput* in = NewInputForm();
  QCoreApplication::processEvents();
  auto* box = Find<ElidedBox>(in, "txtOutPath");
  box->setText("/home/researcher/projects/turbidites/2024/ui/src/run/results");
  Box(in, "txtXTail")->setFocus();
  ASSERT_TRUE(box->Elided());
  // A plain box of the same size, font and look holding the shortened text.
  QLineEdit plain;
  plain.setFont(box->font());
  plain.resize(box->size());
  plain.setText(box->DisplayedText());
  plain.setCursorPosition(0);
  const auto image = [](QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  EXPECT_EQ(image(box), image(&plain));
}

// Enter on a focused push button presses it, as Space does, in every window.
TEST_F(InputFormLayoutTest, EnterPressesTheFocusedButton) {
  frmInput* in = NewInputForm();
  auto* out = new dorv::ui::frmOutput(in);
  out->show();
  auto* intro = new dorv::ui::frmIntro();
  intro->show();
  struct Case {
    QWidget* window;
    const char* button;
  } cases[] = {
      {in, "cmdRunDorv"},     {in, "cmdExit"},    {in, "CmdTimestep"}, {in, "cmdPickFile"},
      {in, "cmdPickOutPath"}, {out, "cmdReturn"}, {out, "cmdExit"},    {intro, "cmdBegin"},
  };
  for (const auto& c : cases) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      SCOPED_TRACE(std::string(c.button) + (key == Qt::Key_Return ? " Return" : " Enter"));
      QPointer<QPushButton> button = Find<QPushButton>(c.window, c.button);
      ASSERT_NE(button, nullptr);
      QSignalSpy pressed(button.data(), &QPushButton::clicked);
      c.window->activateWindow();
      button->setFocus();
      QTest::keyClick(button->window()->focusWidget(), key);
      EXPECT_EQ(pressed.count(), 1);
      Settle();
      // BEGIN hands over for good: pressed again, it leaves the intro closed.
      if (c.window == intro) {
        EXPECT_FALSE(intro->isVisible());
      }
    }
  }
}

TEST_F(InputFormLayoutTest, EnterInATextBoxPressesNothing) {
  frmInput* in = NewInputForm();
  std::vector<std::unique_ptr<QSignalSpy>> spies;
  for (QPushButton* b : in->findChildren<QPushButton*>())
    spies.push_back(std::make_unique<QSignalSpy>(b, &QPushButton::clicked));
  for (const char* name : {"txtXTail", "txtDeltaT", "txtOutPath"}) {
    Box(in, name)->setFocus();
    QTest::keyClick(Box(in, name), Qt::Key_Return);
    QTest::keyClick(Box(in, name), Qt::Key_Enter);
  }
  for (const auto& spy : spies) EXPECT_EQ(spy->count(), 0);
  EXPECT_TRUE(messages.empty());
}

TEST_F(InputFormLayoutTest, TimeStepButtonSaysWhyItCannotPropose) {
  frmInput* in = NewInputForm();
  ShrinkToTheLimit(in);
  auto* note = Find<QLabel>(in, "lblTimeStepNote");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->text().isEmpty());
  const int noteHeight = note->height();
  struct Case {
    const char *length, *nodes, *why;
  } cases[] = {
      {"100", "1", "one node"},
      {"abc", "21", "initial length is not a number"},
      {"", "21", "initial length is not a number"},
      {"-5", "21", "above zero"},
      {"100", "-5", "above zero"},
      {"100", "many", "number of nodes is not a number"},
  };
  Box(in, "txtDeltaT")->setText("0.001");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.length) + " m, " + c.nodes + " nodes");
    Box(in, "txtInitLen")->setText(c.length);
    Box(in, "txtNodes")->setText(c.nodes);
    Click(in, "CmdTimestep");
    EXPECT_TRUE(note->text().contains(c.why)) << note->text().toStdString();
    EXPECT_EQ(Box(in, "txtDeltaT")->text(), "0.001");  // left as it was
    // Readable whole beside the box, and nothing moved to make room for it.
    EXPECT_LE(note->fontMetrics().horizontalAdvance(note->text()), note->contentsRect().width());
    EXPECT_EQ(note->height(), noteHeight);
  }
  EXPECT_TRUE(messages.empty());  // never a message box

  // Changing an input it names takes the note away; a proposal leaves none.
  Box(in, "txtNodes")->setText("2");
  EXPECT_TRUE(note->text().isEmpty());
  Box(in, "txtInitLen")->setText("abc");
  Click(in, "CmdTimestep");
  EXPECT_FALSE(note->text().isEmpty());
  Box(in, "txtInitLen")->setText("100");
  EXPECT_TRUE(note->text().isEmpty());
  Box(in, "txtNodes")->setText("21");
  Click(in, "CmdTimestep");
  EXPECT_EQ(Box(in, "txtDeltaT")->text(), ".0004284");
  EXPECT_TRUE(note->text().isEmpty());
}

}  // namespace
}  // namespace dorvtest

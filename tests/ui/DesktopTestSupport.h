#pragma once
// A working folder of its own per test, message boxes answered by the test, program ends counted,
// and the windows found by their control names.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <vector>

#include "ui/WinOps.h"
#include "ui/frmInput.h"
#include "ui/frmOutput.h"

namespace dorvtest {

inline QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// A straight bed falling at 0.1, far beyond both ends of the test deposit.
inline const char* kSteepBed = "2\r\n-1000 100\r\n100000 -10000\r\n";

class DesktopTest : public ::testing::Test {
 protected:
  // Runs `act` once, from inside the first event processing that finds the run stepping; the
  // simulated time of that moment is kept in timeAtAct.
  void DuringRun(dorv::ui::frmInput* in, std::function<void(dorv::ui::frmOutput*)> act) {
    QMetaObject::invokeMethod(
        qApp,
        [this, in, act] {
          dorv::ui::frmOutput* out = in->Output();
          if (in->RunActive() && out && out->State().TotalTime > 0) {
            timeAtAct = out->State().TotalTime;
            act(out);
          } else {
            DuringRun(in, act);  // not stepping yet: try at the next yield
          }
        },
        Qt::QueuedConnection);
  }
  double timeAtAct = -1;

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    oldCwd_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    dorv::ui::SetMessageResponder([this](const dorv::ui::Message& m) {
      messages.push_back(m);
      return answer ? answer(m) : false;
    });
    dorv::ui::SetEndProgramHook([this] { ++programEnds; });
  }

  void TearDown() override {
    // Deleting an input form deletes its output form too, so hold them by guarded pointers.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) windows.emplace_back(w);
    for (const auto& w : windows) {
      if (w && qobject_cast<dorv::ui::frmInput*>(w.data())) delete w.data();
    }
    for (const auto& w : windows) {
      if (w && QByteArray(w->metaObject()->className()).startsWith("dorv::ui::")) w->deleteLater();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dorv::ui::SetMessageResponder(nullptr);
    dorv::ui::SetEndProgramHook(nullptr);
    QDir::setCurrent(oldCwd_);
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }
  QString kParamFile() const { return Path("dorvparm.prm"); }

  template <class W = QWidget>
  static W* Find(QWidget* form, const char* name) {
    W* w = form->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static QLineEdit* Box(QWidget* form, const char* name) { return Find<QLineEdit>(form, name); }
  static void Click(QWidget* form, const char* name) {
    QAbstractButton* b = Find<QAbstractButton>(form, name);
    ASSERT_NE(b, nullptr);
    // An option reacts to a click on its indicator or caption, not on the empty space beside.
    const QPoint at =
        qobject_cast<QRadioButton*>(b) ? QPoint(6, b->height() / 2) : b->rect().center();
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, at);
  }

  // Inputs of a short, strongly driven run: a steep bed, 21 nodes, half a minute simulated.
  void FillRunnableInputs(dorv::ui::frmInput* in) {
    WriteBytes(Path("slope.dat"), kSteepBed);
    QDir(dir_.path()).mkpath("out");
    const std::vector<std::pair<const char*, QString>> texts = {
        {"txtXTail", "0"},
        {"txtInitLen", "100"},
        {"txtDmax", "10"},
        {"txtBedFile", Path("slope.dat")},
        {"txtGammaR", "5"},
        {"txtHBExp", "1"},
        {"txtTauY", "10"},
        {"txtRhoMud", "1600"},
        {"txtrhoambient", "1000"},
        {"txtArtVisc", "0.005"},
        {"txtNodes", "21"},
        {"txtDeltaT", "0.001"},
        {"txtEndTime", "0.5"},
        {"txtOutPath", Path("out")},
        {"txtOutFile", "outfile.csv"},
        {"txtFrontFile", "frntfile.csv"},
        {"txtWriteOutPeriod", "0.1"},
    };
    for (const auto& [name, text] : texts) Box(in, name)->setText(text);
  }

  static dorv::ui::frmInput* NewInputForm() {
    auto* in = new dorv::ui::frmInput();
    in->show();
    return in;
  }

  // Lets queued deletions and repaints happen, as the event loop would after a handler.
  static void Settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::vector<QString> Texts() const {
    std::vector<QString> out;
    for (const auto& m : messages) out.push_back(m.text);
    return out;
  }

  QTemporaryDir dir_;
  QString oldCwd_;
  std::vector<dorv::ui::Message> messages;
  std::function<bool(const dorv::ui::Message&)> answer;
  int programEnds = 0;
};

}  // namespace dorvtest

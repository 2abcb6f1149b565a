#pragma once
// What the dialog tests share: a working folder of their own, message boxes answered and recorded,
// every window closed afterwards, and clicks on list entries as a user makes them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

#include "ui/WinOps.h"

namespace dorv::ui {

inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

inline QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void ClickItem(QListWidget* list, QListWidgetItem* item, bool twice = false) {
  ASSERT_NE(item, nullptr);
  list->scrollToItem(item);
  const QPoint at = list->visualItemRect(item).center();
  // A user's double click is a click followed by the double-click event.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

inline QWidget* OpenWindow(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

// The folder is the working directory while the test runs; questions get `answer_`.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    folder_ = QDir(tmp_.path()).canonicalPath();
    oldDir_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder_));
    SetMessageResponder([this](const Message& m) {
      messages_.push_back(m);
      return answer_;
    });
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetMessageResponder(nullptr);
    QDir::setCurrent(oldDir_);
  }

  QTemporaryDir tmp_;
  QString folder_, oldDir_;
  std::vector<Message> messages_;
  bool answer_ = false;
  QLineEdit input_;  // stands in for the input form's box
};

}  // namespace dorv::ui

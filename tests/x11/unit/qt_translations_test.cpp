// Qt's own texts in the program's language: the buttons of the pairing
// question and the labels of the "Обзор…" file dialog, as Qt draws them
// once the program has loaded Qt's translations.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>

#include "platform/linux/DesktopPlatform.h"

namespace {

QStringList Labels(const QWidget& widget) {
  QStringList texts;
  for (const QLabel* label : widget.findChildren<QLabel*>()) texts << label->text();
  return texts;
}

QStringList Buttons(const QWidget& widget) {
  QStringList texts;
  for (const QPushButton* button : widget.findChildren<QPushButton*>()) texts << button->text();
  return texts;
}

TEST(QtTranslations, QtsOwnDialogsSpeakRussian) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "test_x11";
  static char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ASSERT_TRUE(plat::desktop::LoadQtTranslations()) << "qtbase_ru.qm of Qt's translations";

  QMessageBox question(QMessageBox::NoIcon, "", "", QMessageBox::Yes | QMessageBox::No);
  QFileDialog browse;
  browse.setOption(QFileDialog::DontUseNativeDialog);
  const struct {
    const char* what;
    QString got;
    QString want;
  } cases[] = {
      {"the question's Yes", question.button(QMessageBox::Yes)->text(), "&Да"},
      {"the question's No", question.button(QMessageBox::No)->text(), "&Нет"},
      {"the file dialog's labels", Labels(browse).join("|"), "Перейти к:|&Имя файла:|Типы файлов:"},
      {"the file dialog's Cancel", Buttons(browse).filter("Отмена").join("|"), "Отмена"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got.toStdString(), c.want.toStdString()) << c.what;
}

}  // namespace

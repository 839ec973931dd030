#include <QtTest>

#include "app/MainWindow.h"

class TestMainWindow : public QObject {
  Q_OBJECT
private slots:
  void captionAndSize() {
    plova::app::TfrmExport_BRAXOLD_PLOVA w;
    w.show();
    QCOMPARE(w.windowTitle(), QString("Export BRAXOLD PLOVA - RELEASE 21.04.2017"));
    QCOMPARE(w.size(), QSize(928, 596));
  }
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"

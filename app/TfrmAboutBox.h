#pragma once
// The about box (Help › About KivoLathe): the program's name and version.

#include <QDialog>

class QLabel;
class QPushButton;

class TfrmAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAboutBox(QWidget* parent = nullptr);

    QLabel* lblProduct = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblComment = nullptr;
    QPushButton* butOK = nullptr;
};

#pragma once
// The layout the record dialogs (tool, strategy) share: their pages on top, a row with the file
// buttons (set as default, import, export), and a row with Help at the left and OK, Cancel at the
// right.

class QDialog;
class QPushButton;
class QWidget;

void LayOutRecordDialog(QDialog* dialog, QWidget* pages, QPushButton* setDefault, QPushButton* import,
                        QPushButton* exportButton, QPushButton* help, QPushButton* ok, QPushButton* cancel);

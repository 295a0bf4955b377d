/*
 * Stacks the caller's widgets in nested box layouts; building the outer one on the dialog installs
 * it there and makes the dialog the parent of the widgets in it.
 */
#include "lathe/ui/RecordDialogLayout.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

void LayOutRecordDialog(QDialog* dialog, QWidget* pages, QPushButton* setDefault, QPushButton* import,
                        QPushButton* exportButton, QPushButton* help, QPushButton* ok, QPushButton* cancel)
{
    auto* files = new QHBoxLayout;
    files->addWidget(setDefault);
    files->addWidget(import);
    files->addWidget(exportButton);
    // The stretch takes up the spare width, so these buttons stay at the left.
    files->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* main = new QVBoxLayout(dialog);
    main->addWidget(pages);
    main->addLayout(files);
    main->addLayout(buttons);
}

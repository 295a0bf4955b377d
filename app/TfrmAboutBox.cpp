/*
 * Builds the whole dialog once in the constructor, from the program's name and version constants,
 * and leaves closing to the OK button, which is wired straight to accept.
 */
#include "app/TfrmAboutBox.h"

#include "app/Document.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmAboutBox::TfrmAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmAboutBox");
    setWindowTitle("About");
    setModal(true);

    lblProduct = new QLabel(QString::fromLatin1(ProgramName), this);
    lblProduct->setObjectName("lblProduct");
    QFont big = lblProduct->font();
    // Scaled from the label's own font, so the heading follows the application font: 10 pt becomes
    // 16 pt.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    lblProduct->setFont(big);
    // Joins the first three version numbers with dots, so 1, 2 and 3 would read "Version 1.2.3".
    lblVersion = new QLabel(QString::fromStdString("Version " + std::to_string(ProgramVersion[0]) + "." +
                                                   std::to_string(ProgramVersion[1]) + "." +
                                                   std::to_string(ProgramVersion[2])),
                            this);
    lblVersion->setObjectName("lblVersion");
    lblComment = new QLabel("CAM for lathe-type CNC machines: from a scan to the NC program.", this);
    lblComment->setObjectName("lblComment");
    lblComment->setWordWrap(true);

    butOK = new QPushButton("OK", this);
    butOK->setObjectName("butOK");
    butOK->setDefault(true);
    connect(butOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* strip = new QHBoxLayout;
    strip->addStretch();
    strip->addWidget(butOK);
    strip->addStretch();
    // Passing this installs the layout on the dialog; strip has no parent until addLayout below
    // takes it over.
    auto* main = new QVBoxLayout(this);
    main->addWidget(lblProduct, 0, Qt::AlignHCenter);
    main->addWidget(lblVersion, 0, Qt::AlignHCenter);
    main->addWidget(lblComment);
    main->addSpacing(8);
    main->addLayout(strip);
}

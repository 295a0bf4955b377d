// Build-time tool: turns the manual's HTML source into the PDF that lies beside the program.
//
//     MakeManual <source.html> <output.pdf>
//
// The page is A4 with 15 mm margins; the HTML is laid out by Qt's rich-text engine, so the source
// keeps to what QTextDocument understands (headings, paragraphs, lists, tables, <pre>). The
// document title (<title>) becomes the PDF's title. Runs without a display.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: MakeManual <source.html> <output.pdf>\n");
        return 2;
    }
    // A build machine has no display; the offscreen platform still has the fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "MakeManual: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString html = QString::fromUtf8(in.readAll());

    // Written next to the target and renamed over it, so a failed run leaves no half PDF.
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "MakeManual: cannot write %s\n", argv[2]);
        return 1;
    }
    {
        QPdfWriter pdf(&out);
        pdf.setResolution(300);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        pdf.setCreator("KivoLathe");

        QTextDocument doc;
        doc.setDefaultStyleSheet("body { font-family: 'DejaVu Sans', sans-serif; }"
                                 "h1 { font-size: 20pt; } h2 { font-size: 15pt; } h3 { font-size: 12pt; }"
                                 "td, th { padding: 3px; } pre { font-family: 'DejaVu Sans Mono', monospace; }");
        QFont font("DejaVu Sans");
        font.setPointSizeF(10);
        doc.setDefaultFont(font);
        doc.setHtml(html);
        pdf.setTitle(doc.metaInformation(QTextDocument::DocumentTitle));
        doc.print(&pdf);
    }
    if (!out.commit()) {
        std::fprintf(stderr, "MakeManual: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

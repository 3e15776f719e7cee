#include "host/XlsxReport.h"

#include "platform/core/SafeFileWriter.h"
#include "platform/core/TDateTime.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cerrno>
#include <memory>
#include <stdexcept>

namespace {

// Spreadsheets count days from 1900 with a day 60 that never was (29/02/1900):
// from 01/03/1900 on their day numbers are ours.
constexpr double firstSharedDay = 61.0;

[[noreturn]] void fail(const QString& why) {
    throw std::runtime_error(QStringLiteral("Não foi possível gerar a planilha: %1").arg(why).toStdString());
}

// What a sheet name may hold: at most 31 characters, none of []:*?/\.
QString sheetNameFrom(QString name) {
    for (QChar& c : name)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = QLatin1Char('_');
    name = name.left(31);
    return name.isEmpty() ? QStringLiteral("Planilha") : name;
}

class Sheet {
public:
    Sheet(lxw_workbook* book, lxw_worksheet* sheet) : m_sheet(sheet) {
        m_title = workbook_add_format(book);
        format_set_bold(m_title);
        m_moment = workbook_add_format(book);
        format_set_num_format(m_moment, "dd/mm/yyyy hh:mm:ss");
        // A text of several lines (an observation) shows them all, not one over the next row.
        m_lines = workbook_add_format(book);
        format_set_text_wrap(m_lines);
        format_set_align(m_lines, LXW_ALIGN_VERTICAL_TOP);
    }

    void write(const ReportTable& table) {
        const auto columns = lxw_col_t(table.columns.size());
        for (lxw_col_t c = 0; c < columns; ++c) {
            const ReportColumn& column = table.columns.at(int(c));
            worksheet_set_column(m_sheet, c, c, column.width, nullptr);
            text(0, c, column.title, m_title);
        }
        lxw_row_t r = 1;
        for (const QVariantList& row : table.rows) {
            for (lxw_col_t c = 0; c < columns; ++c)
                cell(r, c, table.columns.at(int(c)), row.value(int(c)));
            ++r;
        }
        worksheet_freeze_panes(m_sheet, 1, 0);
        if (columns > 0)
            worksheet_autofilter(m_sheet, 0, 0, r - 1, columns - 1);
    }

private:
    void cell(lxw_row_t r, lxw_col_t c, const ReportColumn& column, const QVariant& value) {
        if (value.isNull())
            return;
        if (column.kind == ReportColumn::Moment) {
            const TDateTime moment = value.value<TDateTime>();
            if (moment.Value >= firstSharedDay && platform::isRepresentable(moment))
                check(worksheet_write_number(m_sheet, r, c, moment.Value, m_moment));
            else
                text(r, c, reportCellText(column, value), nullptr);
            return;
        }
        const QString plain = value.toString();
        text(r, c, plain, plain.contains(QLatin1Char('\n')) ? m_lines : nullptr);
    }

    void text(lxw_row_t r, lxw_col_t c, const QString& value, lxw_format* format) {
        if (!value.isEmpty())
            check(worksheet_write_string(m_sheet, r, c, value.toUtf8().constData(), format));
    }

    static void check(lxw_error error) {
        if (error != LXW_NO_ERROR)
            fail(QString::fromUtf8(lxw_strerror(error)));
    }

    lxw_worksheet* m_sheet;
    lxw_format* m_title;
    lxw_format* m_moment;
    lxw_format* m_lines;
};

}  // namespace

QByteArray xlsxBytes(const ReportTable& table, const QString& sheetName, const QString& title) {
    // The library writes a file of its own; it is made in a private folder
    // and its bytes go on to the caller, which writes the user's file.
    QTemporaryDir folder;
    if (!folder.isValid())
        fail(folder.errorString());
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("planilha.xlsx")));
    const QByteArray tmp = QFile::encodeName(folder.path());
    lxw_workbook_options options{};
    options.tmpdir = const_cast<char*>(tmp.constData());
    lxw_workbook* book = workbook_new_opt(path.constData(), &options);
    if (!book)
        fail(QStringLiteral("memória insuficiente"));
    const QByteArray titleText = title.toUtf8();
    lxw_doc_properties properties{};
    properties.title = const_cast<char*>(titleText.constData());
    workbook_set_properties(book, &properties);
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetNameFrom(sheetName).toUtf8().constData());
    try {
        if (!sheet)
            fail(QStringLiteral("nome de planilha inválido"));
        Sheet(book, sheet).write(table);
    } catch (...) {
        workbook_close(book);
        throw;
    }
    // A full disk or a size limit: the library's own text names neither, the
    // system's error does.
    errno = 0;
    const lxw_error closed = workbook_close(book);
    const int systemError = errno;
    if (closed != LXW_NO_ERROR && systemError != 0)
        fail(QStringLiteral("%1 (na pasta temporária %2)")
                 .arg(SafeFileWriter::systemReason(systemError), QDir::toNativeSeparators(folder.path())));
    if (closed != LXW_NO_ERROR)
        fail(QString::fromUtf8(lxw_strerror(closed)));
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        fail(file.errorString());
    return file.readAll();
}

#pragma once

#include "platform/dbcontrols/datasource.h"
#include "platform/forms/form.h"

namespace Ui { class TForm1; }
namespace db { class Table; }

// The seat records in a grid, with one button that puts the current record into edit and
// one that re-reads the table, so that what other programs wrote can be looked at.
class TForm1 : public forms::Form
{
    Q_OBJECT

public:
    // Opens Table1; throws when the store or its seat table cannot be opened.
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    Ui::TForm1 *ui = nullptr;
    db::Table *Table1;
    dbc::DataSource *DataSource1;

private:
    void Button1Click();
    void Button2Click();
};

extern TForm1 *Form1;

#pragma once

#include "form.h"

#include <QObject>

#include <functional>
#include <type_traits>
#include <vector>

namespace forms {

// A non-visual container of datasets; its creation handler may fail, which ends start-up.
class DataModule : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void DataModuleCreate() {}
};

// Owns the form set in creation order, knows the main window and runs the message loop.
class Application
{
public:
    Application();
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    static Application *instance();

    // Creates one instance, sets the caller's reference before its creation handler runs,
    // and makes the first window the main window. An error in a window's creation handler
    // is shown and start-up goes on; an error in a data module's propagates (start-up ends).
    template<typename T>
    void CreateForm(T *&reference)
    {
        T *instance = new T();
        reference = instance;
        if constexpr (std::is_base_of_v<DataModule, T>) {
            m_modules.push_back(instance);
            instance->DataModuleCreate();
        } else {
            m_forms.push_back(instance);
            if (!m_mainForm)
                m_mainForm = instance;
            runCreationHandler(instance);
        }
    }

    Form *MainForm() const { return m_mainForm; }
    const std::vector<Form *> &forms() const { return m_forms; }

    // Shows the main window, runs its activation once and the message loop until it closes.
    int Run();
    void Terminate();
    bool terminated() const { return m_terminated; }

    // Questions asked before the main window closes; any false keeps it open.
    void addCloseQuery(std::function<bool()> query) { m_closeQueries.push_back(std::move(query)); }
    bool closeQuery();

private:
    static void runCreationHandler(Form *form);

    std::vector<Form *> m_forms;
    std::vector<DataModule *> m_modules;
    Form *m_mainForm = nullptr;
    std::vector<std::function<bool()>> m_closeQueries;
    bool m_terminated = false;
    class CloseFilter;
    CloseFilter *m_closeFilter = nullptr;
};

} // namespace forms

#include "online/error_report.h"

#include <cxxabi.h>
#include <QCoreApplication>
#include <QUrl>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "core/text/error_report.h"
#include "core/text/messages.h"
#include "ui/dialogs.h"
#include "ui/links.h"

namespace zendril {
namespace {

bool gReporting = false;
bool gEnding = false;
bool gEndHooked = false;
int gEndRequests = 0;

std::string Demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

void EndProgram() {
    gEnding = true;
    if (gEndHooked) {
        ++gEndRequests;
        return;
    }
    // Leaves every event loop running, modal ones included, and makes any
    // later one return at once.
    QCoreApplication::exit(kUnexpectedErrorExit);
}

QString Text(MessageId id) {
    return QString::fromStdString(MessageText(id));
}

}  // namespace

ExceptionText DescribeException(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return {Demangled(typeid(e).name()), e.what()};
    } catch (...) {
        // Not a standard exception: its type is all there is to tell.
        const std::type_info* type = abi::__cxa_current_exception_type();
        const std::string name = type ? Demangled(type->name()) : std::string("unknown");
        return {name, name};
    }
}

void ApplicationEventsException(const std::exception_ptr& error) {
    if (gReporting || gEnding) {
        EndProgram();
        return;
    }
    gReporting = true;
    const ExceptionText what = DescribeException(error);
    const QString question = Text(msg::UnexpectedError) + '\r' +
                             QString::fromStdString(what.message) + '\r' +
                             Text(msg::ReportQuestion);
    // The trail is the ring as the question found it, the question's own
    // entries the newest: the window goes on handling events (and recording
    // them) while the question is open, and those say nothing of the error.
    TraceSnapshot ring;
    if (ShowMessageDialog(question, DialogType::Error, buttons::YesNo, &ring) == result::Yes) {
        const std::string address = ReportAddress(ReadLinkSettings().site.toStdString(),
                                                  what.className, what.message, ring);
        OpenUrl(QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode));
    }
    gReporting = false;
    EndProgram();
}

bool ProgramEnding() {
    return gEnding;
}

void ProgramEndTestHook::Start() {
    gEndHooked = true;
    gEnding = false;
    gEndRequests = 0;
}

void ProgramEndTestHook::Stop() {
    gEndHooked = false;
    gEnding = false;
    gEndRequests = 0;
}

int ProgramEndTestHook::Requests() {
    return gEndRequests;
}

}  // namespace zendril

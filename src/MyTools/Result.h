// The one shape in which the services and the file layer report how an operation went: on success a value (or
// nothing), on failure the reason in German, ready for a message box or a run-log line. Modelled on
// std::expected, which C++20 lacks.
#pragma once

#include "common/SystemErrorText.h"

#include <QString>
#include <optional>
#include <utility>

// What a failed operation gives back: why, in German. Never empty.
struct Failure {
    QString reason;
};

// The failure for a system error number, in the wording of common::systemErrorText.
inline Failure systemFailure(int error)
{
    return Failure{QString::fromStdString(common::systemErrorText(error))};
}

template <typename T = void> class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_reason(std::move(failure.reason)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    // The value; only on success.
    const T &value() const { return *m_value; }
    const T &operator*() const { return *m_value; }
    const T *operator->() const { return &*m_value; }
    // Empty on success.
    const QString &reason() const { return m_reason; }

private:
    std::optional<T> m_value;
    QString m_reason;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default; // success
    Result(Failure failure) : m_failed(true), m_reason(std::move(failure.reason)) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const QString &reason() const { return m_reason; }

private:
    bool m_failed = false;
    QString m_reason;
};

#include "services/credential_store.h"

QCoro::Task<std::optional<QString>> MemoryCredentialStore::read(QString name)
{
    co_return m_available ? peek(name) : std::nullopt;
}

QCoro::Task<bool> MemoryCredentialStore::write(QString name, QString value)
{
    if (!m_available)
        co_return false;
    m_values.insert(name, value);
    co_return true;
}

QCoro::Task<bool> MemoryCredentialStore::remove(QString name)
{
    if (!m_available)
        co_return false;
    m_values.remove(name);
    co_return true;
}

std::optional<QString> MemoryCredentialStore::peek(const QString& name) const
{
    const auto it = m_values.constFind(name);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

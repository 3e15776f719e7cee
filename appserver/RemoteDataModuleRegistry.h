#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "appserver/RemoteDataModule.h"

// The remote data modules this server offers, by name (the URL path).
class RemoteDataModuleRegistry {
public:
    void add(std::unique_ptr<RemoteDataModule> module);  // throws std::logic_error on a repeated name
    const RemoteDataModule* find(std::string_view name) const;

private:
    std::map<std::string, std::unique_ptr<RemoteDataModule>, std::less<>> m_modules;
};

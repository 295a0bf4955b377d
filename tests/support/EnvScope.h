#pragma once
// Environment variables changed for the length of a scope and restored afterwards.

#include <cstdlib>
#include <string>
#include <vector>

class EnvScope {
public:
    EnvScope() = default;
    EnvScope(const char* name, const std::string& value) { Set(name, value.c_str()); }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;
    ~EnvScope()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }
    // Sets the variable, or removes it when value is null.
    EnvScope& Set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        m_saved.push_back({name, old ? old : "", old != nullptr});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
        return *this;
    }

private:
    struct Saved {
        std::string name, value;
        bool had;
    };
    std::vector<Saved> m_saved;
};

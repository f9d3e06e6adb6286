#pragma once
// The error the workbook layer throws: a std::exception carrying a message.
// Only the layer and its callers inside the Excel writer see it; it never
// crosses the writer interface.

#include <exception>
#include <string>

class Erreur : public std::exception {
public:
    explicit Erreur(std::string message) : m_message(std::move(message)) {}
    ~Erreur() override = default;
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// A test fixture: a results folder of the test's own, and raw reads of
// its database.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// A results folder of the test's own, and raw reads of its database.
class ResultsFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root_ = std::filesystem::temp_directory_path() /
                ("varnock-results-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // Rows as "a|b|c", NULL for a null.
    std::vector<std::string> Query(const std::string& sql)
    {
        sqlite3* db = nullptr;
        sqlite3_open((root_ / "varnock.sqlite").c_str(), &db);
        sqlite3_busy_timeout(db, 10000);
        std::vector<std::string> rows;
        sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int n, char** values, char**)
            {
                std::string row;
                for (int i = 0; i < n; ++i)
                {
                    row += i ? "|" : "";
                    row += values[i] ? values[i] : "NULL";
                }
                static_cast<std::vector<std::string>*>(out)->push_back(row);
                return 0;
            },
            &rows, nullptr);
        sqlite3_close(db);
        return rows;
    }

    std::filesystem::path root_;
};

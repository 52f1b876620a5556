#pragma once
// A SystemBase of the test's own, installed as gSystemBase while it lives, with catalogues loaded from
// the working folder as start-up loads them. The previous record comes back afterwards.

#include <string>
#include <vector>

#include "system/catalogue.h"
#include "system/system_base.h"

class TestSystemBase {
public:
    explicit TestSystemBase(uint32_t runFlags = RUNF_PACKED)
        : previous_(gSystemBase)
    {
        base_.runFlags = runFlags;
        gSystemBase = &base_;
    }
    ~TestSystemBase()
    {
        freeCatalogues();
        gSystemBase = previous_;
    }
    TestSystemBase(const TestSystemBase&) = delete;
    TestSystemBase& operator=(const TestSystemBase&) = delete;

    // Loads the index files into catalogues 0, 1, ... and turns catalogues on; false when one fails.
    bool loadCatalogues(const std::vector<std::string>& indexNames, bool local = true)
    {
        freeCatalogues();
        array_.assign(indexNames.size(), nullptr);
        base_.catalogues = array_.data();
        base_.catalogueCount = static_cast<int16_t>(indexNames.size());
        base_.lastCatalogue = 0;
        bool all = true;
        for (size_t i = 0; i < indexNames.size(); ++i)
            all = SYS_LoadCatalogue(static_cast<int32_t>(i), indexNames[i].c_str(), local ? 1 : 0) == 1
                && all;
        base_.runFlags |= RUNF_CATALOGUES;
        return all;
    }

    SystemBase& base() { return base_; }

private:
    void freeCatalogues()
    {
        for (Catalogue* catalogue : array_)
            SYS_FreeCatalogue(catalogue);
        array_.clear();
        base_.catalogues = nullptr;
        base_.catalogueCount = 0;
        base_.runFlags &= ~RUNF_CATALOGUES;
    }

    SystemBase base_ {};
    SystemBase* previous_;
    std::vector<Catalogue*> array_;
};

// The jumps a script check has settled as looping without a page or not,
// kept while the check runs so that each jump and each row is looked at
// once (KestScenario::LoopsWithoutPage).
#pragma once
#include <memory>

class KestScenario;
struct PagelessLoopMemo;

class PagelessLoopScope {
public:
    explicit PagelessLoopScope(KestScenario* player);
    ~PagelessLoopScope();
    PagelessLoopScope(const PagelessLoopScope&) = delete;
    PagelessLoopScope& operator=(const PagelessLoopScope&) = delete;

private:
    KestScenario* player_;
    std::unique_ptr<PagelessLoopMemo> memo_;
};

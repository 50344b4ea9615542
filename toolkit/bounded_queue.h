#pragma once

#include <cstddef>
#include <deque>
#include <utility>

namespace tk {

enum class Overflow { None, DroppedOldest };

// First in, first out, with a safety bound: nothing is merged or dropped while fewer than `capacity`
// wait, and beyond that the oldest goes, so a page calling in a loop (or a peer that never answers)
// cannot grow the list without end. What is dropped is whatever has waited longest, the least useful.
template<typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(size_t capacity)
        : m_capacity(capacity > 0 ? capacity : 1)
    {
    }

    Overflow push(T value)
    {
        Overflow overflow = Overflow::None;
        if (m_items.size() >= m_capacity) {
            m_items.pop_front();
            overflow = Overflow::DroppedOldest;
        }
        m_items.push_back(std::move(value));
        return overflow;
    }

    // Takes the oldest; the queue must not be empty.
    T pop()
    {
        T value = std::move(m_items.front());
        m_items.pop_front();
        return value;
    }

    bool empty() const { return m_items.empty(); }
    size_t size() const { return m_items.size(); }
    size_t capacity() const { return m_capacity; }
    void clear() { m_items.clear(); }

private:
    size_t m_capacity;
    std::deque<T> m_items;
};

} // namespace tk

#pragma once
// Number types and the list form shared by every subsystem.

#include <cstdint>

// 16.16 signed fixed point: 1.0 is 0x10000.
using Fixed = int32_t;
// 16-bit angle: 0x10000 is a full turn.
using Angle = uint16_t;

constexpr Fixed kFixedOne = 0x10000;

// A node of a doubly linked list starts with {next, previous}. The list head's words are also read and
// written as the head and tail nodes, so node accesses may alias any record.
struct __attribute__((__may_alias__)) ListNode {
    ListNode* next;
    ListNode* prev;
};

// The list head of three words: head, a zero tail, tail predecessor. The head node and the tail node
// overlap, so the first node's prev and the last node's next point into the header.
struct ListHead {
    ListNode* head;
    ListNode* tail; // always null
    ListNode* tailPred;
};

inline void SYS_InitList(ListHead* list)
{
    list->head = reinterpret_cast<ListNode*>(&list->tail);
    list->tail = nullptr;
    list->tailPred = reinterpret_cast<ListNode*>(&list->head);
}

inline bool SYS_IsListEmpty(const ListHead* list)
{
    return list->tailPred == reinterpret_cast<const ListNode*>(&list->head);
}

inline void SYS_AddTail(ListHead* list, ListNode* node)
{
    ListNode* tailNode = reinterpret_cast<ListNode*>(&list->tail);
    node->next = tailNode;
    node->prev = list->tailPred;
    list->tailPred->next = node;
    list->tailPred = node;
}

inline void SYS_AddHead(ListHead* list, ListNode* node)
{
    node->next = list->head;
    node->prev = reinterpret_cast<ListNode*>(&list->head);
    list->head->prev = node;
    list->head = node;
}

inline void SYS_Remove(ListNode* node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
}

// The first real node, or null when the list is empty.
inline ListNode* SYS_FirstNode(const ListHead* list)
{
    return SYS_IsListEmpty(list) ? nullptr : list->head;
}

// The node after this one, or null at the end.
inline ListNode* SYS_NextNode(const ListNode* node)
{
    return node->next->next ? node->next : nullptr;
}

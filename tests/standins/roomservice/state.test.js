'use strict';
// The request journal keeps the latest requests and counts the ones it let go, so an hour-long room
// does not grow the service while the tests' short runs still see every request they made.

const assert = require('node:assert');
const { test } = require('node:test');
const { State, REQUEST_JOURNAL_LIMIT } = require('./state');

test('the request journal keeps the latest requests and counts the dropped ones', () => {
    const state = new State();
    for (let i = 0; i < REQUEST_JOURNAL_LIMIT; i++) state.recordRequest({ n: i });
    assert.strictEqual(state.requests.length, REQUEST_JOURNAL_LIMIT);
    assert.strictEqual(state.droppedRequests, 0);
    assert.strictEqual(state.requests[0].n, 0);

    const more = 7;
    for (let i = 0; i < more; i++) state.recordRequest({ n: REQUEST_JOURNAL_LIMIT + i });
    assert.strictEqual(state.requests.length, REQUEST_JOURNAL_LIMIT);
    assert.strictEqual(state.droppedRequests, more);
    assert.strictEqual(state.requests[0].n, more);
    assert.strictEqual(state.requests[REQUEST_JOURNAL_LIMIT - 1].n, REQUEST_JOURNAL_LIMIT + more - 1);
});

test('a journal limit of its own keeps that many of the latest requests', () => {
    const state = new State({ journalLimit: 3 });
    for (let i = 0; i < 10; i++) state.recordRequest({ n: i });
    assert.deepStrictEqual(state.requests.map((r) => r.n), [7, 8, 9]);
    assert.strictEqual(state.droppedRequests, 7);
});

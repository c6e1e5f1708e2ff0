/* The list and text editor on the demo school: the pupil's class teacher
   picked from the school's employees (a RUN_SQL whose ID column keys the
   list), the class's profile picked from a one-column query, and the e-mail
   addresses of the school and of an employee, which open the mail program
   (the school has one; an employee's is typed first). */

/* "Классный руководитель" of the pupil's tab "Дополнительно". */
UPDATE FX_PARAM SET RUN_SQL =
  'SELECT W.OBJ_ID AS ID, W.OBJ_ID, TRIM(S.VAL || '' '' || COALESCE(N.VAL, '''') || '' '' || COALESCE(P.VAL, '''')) AS OBJ_CAPTION
   FROM OBJECTS W
   JOIN VALS S ON S.OBJ_ID = W.OBJ_ID AND S.PARAM_ID = 59 AND S.IS_DEL = 0
   LEFT JOIN VALS N ON N.OBJ_ID = W.OBJ_ID AND N.PARAM_ID = 60 AND N.IS_DEL = 0
   LEFT JOIN VALS P ON P.OBJ_ID = W.OBJ_ID AND P.PARAM_ID = 61 AND P.IS_DEL = 0
   WHERE W.TYPE_ID = 14 AND EXISTS (SELECT 1 FROM LINKS L WHERE L.OBJ_ID = W.OBJ_ID AND L.DATE_DEL IS NULL)
   ORDER BY 3'
  WHERE PARAM_ID = 3108;

/* The class's profile: values as text from a one-column query. */
INSERT INTO LISTVALS (LISTVAL_ID, LIST_ID, LANG_CODE, PARENT_ID, VAL, VAL_LONG, TAG, SORT_ORDER, COST, IS_REPL, IS_DEL)
  VALUES (NEXT VALUE FOR FX_ID_GEN, 3551, 'ru', NULL, 'Универсальный', NULL, NULL, 1, 0, 0, 0);
INSERT INTO LISTVALS (LISTVAL_ID, LIST_ID, LANG_CODE, PARENT_ID, VAL, VAL_LONG, TAG, SORT_ORDER, COST, IS_REPL, IS_DEL)
  VALUES (NEXT VALUE FOR FX_ID_GEN, 3551, 'ru', NULL, 'Физико-математический', NULL, NULL, 2, 0, 0, 0);
INSERT INTO LISTVALS (LISTVAL_ID, LIST_ID, LANG_CODE, PARENT_ID, VAL, VAL_LONG, TAG, SORT_ORDER, COST, IS_REPL, IS_DEL)
  VALUES (NEXT VALUE FOR FX_ID_GEN, 3551, 'ru', NULL, 'Гуманитарный', NULL, NULL, 3, 0, 0, 0);
INSERT INTO FX_PARAM (PARAM_ID, PARAM_TYPE, PARAM_CAPTION, LIST_ID, DO_CHECK, RUN_SQL)
  VALUES (3551, 9, 'Профиль обучения', 3551, 0,
          'SELECT VAL FROM LISTVALS WHERE LIST_ID = :LIST_ID AND IS_DEL = 0 ORDER BY SORT_ORDER');
INSERT INTO FX_TYPE_PARAM (TYPE_ID, PARAM_ID, TAB_ID, SORT_ORDER, EDIT_TYPE, IS_REQUIRED, IS_TREEVIEW, IN_GRID)
  VALUES (8, 3551, 2, 10, 1, 0, 0, 0);

/* "Электронная почта": the mail program, or the text editor for an address. */
INSERT INTO FX_PARAM (PARAM_ID, PARAM_TYPE, PARAM_CAPTION, DO_FUNC, DO_CHECK)
  VALUES (3552, 8, 'Электронная почта', 1, 0);
INSERT INTO FX_TYPE_PARAM (TYPE_ID, PARAM_ID, TAB_ID, SORT_ORDER, EDIT_TYPE, IS_REQUIRED, IS_TREEVIEW, IN_GRID)
  VALUES (2, 3552, 1, 10, 1, 0, 0, 0);
INSERT INTO FX_TYPE_PARAM (TYPE_ID, PARAM_ID, TAB_ID, SORT_ORDER, EDIT_TYPE, IS_REQUIRED, IS_TREEVIEW, IN_GRID)
  VALUES (14, 3552, 6, 30, 1, 0, 0, 0);
COMMIT;
EXECUTE PROCEDURE FX_SET_VALUE(3552, 4294967301, 'school12@example.ru', 10);
COMMIT;

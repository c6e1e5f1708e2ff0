/* The link picker on the demo school: a class's employees are picked from
   the school's staff ("Добавить" -> "Сотрудник" on a class), no longer
   created there. The query offers every employee of a staff who is not
   linked under the class yet. */

UPDATE FX_TYPE_RULE SET IS_ADD = 0, IS_SELECT = 1, RUN_SQL =
  'SELECT L.OBJ_ID, FX_CAPTION(L.OBJ_ID, 0) AS OBJ_CAPTION, O.TYPE_ID
   FROM LINKS L
   JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID
   JOIN OBJECTS S ON S.OBJ_ID = L.PARENT_ID
   WHERE L.DATE_DEL IS NULL AND O.TYPE_ID = 14 AND S.TYPE_ID = 84
     AND NOT EXISTS (SELECT 1 FROM LINKS C WHERE C.OBJ_ID = L.OBJ_ID AND C.PARENT_ID = :OBJ_ID
                     AND C.DATE_DEL IS NULL)
   ORDER BY 2, 1'
  WHERE LEVEL_ID = 1 AND PARENT_TYPE_ID = 8 AND TYPE_ID = 14;
COMMIT;
